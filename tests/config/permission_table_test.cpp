/*
 * Checks the resolved permission table and the two ways of asking it. The first test pins the
 * shape of the real table, a map from "plugin:group|command" keys to lists of grants. The next
 * puts calls through make_permission_check, which answers yes or no for a window, origin, plugin
 * and command. The last two call resolve_access directly, which returns the matching grants or
 * nothing, first on the real table and then on a small one built by hand for cases the real one
 * does not contain.
 */
#include "config/permission_table.h"

#include <gtest/gtest.h>

#include <string>

namespace voxlane::config {
namespace {

TEST(PermissionTable, HoldsTheGrantedKeysOnceResolved) {
    const auto& table = permission_table();
    // An exact count, so granting or withdrawing a command fails here until the number is changed
    // on purpose.
    EXPECT_EQ(table.allowed.size(), 129U);
    EXPECT_TRUE(table.denied.empty());
    EXPECT_FALSE(table.check_own_commands);
    // Counts grants rather than keys, since one key may hold several.
    std::size_t entries = 0;
    for (const auto& [key, grants] : table.allowed) {
        EXPECT_TRUE(key.starts_with("plugin:")) << key;
        entries += grants.size();
        for (const auto& grant : grants) {
            // Each grant applies to local pages in the two named windows, with no webview patterns
            // and no scope. A grant for one window only, or for a remote page, would fail here.
            EXPECT_TRUE(grant.local);
            EXPECT_EQ(grant.window_patterns, (std::vector<std::string>{"main", "overlay"}));
            EXPECT_TRUE(grant.webview_patterns.empty());
            EXPECT_FALSE(grant.scope);
        }
    }
    // Five more than the number of keys, because some commands are granted more than once. The two
    // keys checked below each hold two entries; both are kept rather than merged.
    EXPECT_EQ(entries, 134U);
    EXPECT_EQ(table.allowed.at("plugin:event|emit").size(), 2U);
    EXPECT_EQ(table.allowed.at("plugin:window|is_maximized").size(), 2U);
}

// Plugin and command arrive separately and stand for the key "plugin:" + plugin + "|" + command.
// Most refused rows change one part of a permitted call, so each shows which part is being
// checked.
TEST(PermissionTable, ChecksByWindowOriginAndExactName) {
    const auto check = make_permission_check();
    struct Case {
        std::string window;
        std::string origin;
        std::string plugin;
        std::string command;
        bool allowed;
    };
    const std::string local(k_local_origin);
    const Case cases[] = {
        {"main", local, "window", "set_focus", true},
        {"overlay", local, "window", "set_focus", true},
        {"main", local, "window", "show", true},
        {"overlay", local, "event", "emit", true},
        {"main", local, "event", "listen", true},
        {"main", local + "/settings", "event", "emit", true},
        {"main", local, "window", "is_maximized", true},
        {"main", local, "window", "set_title", false},
        {"overlay", local, "window", "set_title", false},
        {"main", local, "window", "unminimize", false},
        {"main", local, "window", "set_ignore_cursor_events", false},
        {"overlay", local, "webview", "set_webview_zoom", false},
        {"main", local, "store", "get", true},
        {"main", local, "store", "load", true},
        {"main", local, "store", "has", false},
        {"main", local, "store", "keys", false},
        {"main", local, "store", "clear", false},
        {"main", local, "store", "reload", false},
        {"main", local, "shell", "open", true},
        {"main", local, "shell", "execute", false},
        {"main", local, "shell", "spawn", false},
        {"main", local, "shell", "kill", false},
        {"main", local, "clipboard-manager", "write_text", true},
        {"main", local, "clipboard-manager", "write_html", false},
        {"main", local, "deep-link", "get_current", true},
        {"main", local, "deep-link", "register", false},
        {"main", local, "updater", "check", true},
        {"overlay", local, "updater", "download_and_install", true},
        {"main", local, "process", "restart", true},
        {"main", local, "app", "version", true},
        {"main", local, "autostart", "is_enabled", true},
        {"main", local, "global-shortcut", "register", true},
        {"main", local, "menu", "set_as_windows_menu_for_nsapp", true},
        {"main", local, "tray", "set_temp_dir_path", true},
        // Case matters, both in the group and the command.
        {"main", local, "Window", "show", false},
        {"main", local, "window", "Show", false},
        // Windows made at run time, or labels that only resemble ours.
        {"settings", local, "window", "show", false},
        {"main2", local, "window", "show", false},
        {"Main", local, "window", "show", false},
        {"", local, "event", "emit", false},
        // Pages from anywhere else, even inside our windows.
        {"main", "https://api.voxlane.app", "event", "emit", false},
        {"main", "http://localhost", "window", "show", false},
        {"main", "app://localhost.evil.example", "window", "show", false},
        {"main", "app://localhostx", "window", "show", false},
        {"overlay", "", "window", "show", false},
        // Not granted: commands the table never names.
        {"main", local, "window", "nonexistent", false},
        {"main", local, "", "", false},
    };
    for (const auto& c : cases) {
        // An expectation rather than an assertion, so one wrong row does not hide the rest.
        EXPECT_EQ(check(c.window, c.origin, c.plugin, c.command), c.allowed)
            << c.window << " " << c.origin << " plugin:" << c.plugin << "|" << c.command;
    }
}

TEST(PermissionTable, ResolvedEntriesTravelWithTheCall) {
    // The two labels are the window's and then the webview's. Here they are the same.
    const auto kept =
        resolve_access(permission_table(), "plugin:event|emit", "overlay", "overlay", "app://localhost");
    ASSERT_TRUE(kept);
    // Both grants of the key come back, not just the first that matches.
    EXPECT_EQ(kept->size(), 2U);
    EXPECT_FALSE(
        resolve_access(permission_table(), "plugin:event|emit", "overlay", "overlay", "https://x.example"));
}

TEST(PermissionTable, DeniedBeatsAllowedAndRemoteEntriesMatchOnlyRemotePages) {
    // Built by hand because the real table has no denied entries, no remote grants and no webview
    // patterns.
    PermissionTable table;
    // With local off, only the URL pattern can match the page. The help page fits it, a foreign
    // host does not, and the local origin is refused even though the window label matches.
    table.allowed["plugin:window|show"] = {GrantEntry{
        .local = false, .remote_url_pattern = "https://*.voxlane.app/*", .window_patterns = {"main"}}};
    // No window patterns, so the grant rests on the webview label alone: "pane-1" fits "pane-*"
    // whatever the window is called, and "other" does not.
    table.allowed["plugin:window|hide"] = {GrantEntry{.local = true, .webview_patterns = {"pane-*"}}};
    table.allowed["plugin:window|close"] = {GrantEntry{.local = true, .window_patterns = {"main"}}};
    // The same entry as in the allowed map, so the call matches both and the refusal below can
    // only come from the denied side winning.
    table.denied["plugin:window|close"] = {GrantEntry{.local = true, .window_patterns = {"main"}}};
    EXPECT_TRUE(resolve_access(table, "plugin:window|show", "main", "main", "https://help.voxlane.app/page"));
    EXPECT_FALSE(resolve_access(table, "plugin:window|show", "main", "main", "https://evil.example/page"));
    EXPECT_FALSE(resolve_access(table, "plugin:window|show", "main", "main", "app://localhost"));
    EXPECT_TRUE(resolve_access(table, "plugin:window|hide", "any", "pane-1", "app://localhost"));
    EXPECT_FALSE(resolve_access(table, "plugin:window|hide", "any", "other", "app://localhost"));
    EXPECT_FALSE(resolve_access(table, "plugin:window|close", "main", "main", "app://localhost"));
}

}  // namespace
}  // namespace voxlane::config
