/*
 * Turns a fixed list of plug-in commands into a lookup table and answers from it whether a window
 * may make a call. The table is filled on first use, joining a group's name and a command into a
 * key such as "plugin:store|get". A check builds its key from the call in the same way, so both
 * places must spell it alike. The lookup weighs a denial first, then the origin, then the window
 * or webview label. A command without a key is refused.
 */
#include "config/permission_table.h"

#include <fnmatch.h>

#include <algorithm>
#include <array>
#include <ranges>
#include <utility>

namespace voxlane::config {

namespace {

struct Group {
    std::string_view plugin;
    std::vector<std::string_view> commands;
};

// Resolved from the windows' capability: the built-in groups' default sets, the default sets of
// autostart, deep-link, process, shell and updater, and the single permissions for the clipboard,
// the global shortcuts, the store and a few window operations.
const std::array<Group, 17>& granted_groups() {
    // The array size must follow the rows: too many fail to compile, while missing ones become
    // empty groups that add no key.
    static const std::array<Group, 17> groups{{
        {"app",
         {"bundle_type", "framework_version", "identifier", "name", "register_listener", "remove_listener",
          "version"}},
        {"autostart", {"disable", "enable", "is_enabled"}},
        {"clipboard-manager", {"clear", "read_image", "read_text", "write_image", "write_text"}},
        {"deep-link", {"get_current"}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}},
        {"global-shortcut", {"is_registered", "register", "register_all", "unregister", "unregister_all"}},
        {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
        {"menu",
         {"append",
          "create_default",
          "get",
          "insert",
          "is_checked",
          "is_enabled",
          "items",
          "new",
          "popup",
          "prepend",
          "remove",
          "remove_at",
          "set_accelerator",
          "set_as_app_menu",
          "set_as_help_menu_for_nsapp",
          "set_as_window_menu",
          "set_as_windows_menu_for_nsapp",
          "set_checked",
          "set_enabled",
          "set_icon",
          "set_text",
          "text"}},
        {"path",
         {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
          "resolve_directory"}},
        {"process", {"exit", "restart"}},
        {"resources", {"close"}},
        {"shell", {"open"}},
        {"store", {"delete", "get", "load", "save", "set"}},
        {"tray",
         {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
          "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
        {"updater", {"check", "download", "download_and_install", "install"}},
        {"webview",
         {"create_webview_window", "get_all_webviews", "internal_toggle_devtools", "webview_position",
          "webview_size"}},
        {"window",
         {"available_monitors",
          "center",
          "close",
          "create",
          "current_monitor",
          "cursor_position",
          "destroy",
          "get_all_windows",
          "hide",
          "inner_position",
          "inner_size",
          "internal_toggle_maximize",
          "is_always_on_top",
          "is_closable",
          "is_decorated",
          "is_enabled",
          "is_focused",
          "is_fullscreen",
          "is_maximizable",
          "is_maximized",
          "is_minimizable",
          "is_minimized",
          "is_resizable",
          "is_visible",
          "maximize",
          "minimize",
          "monitor_from_point",
          "outer_position",
          "outer_size",
          "primary_monitor",
          "scale_factor",
          "set_always_on_top",
          "set_focus",
          "set_position",
          "set_size",
          "show",
          "start_dragging",
          "theme",
          "title",
          "toggle_maximize"}},
    }};
    return groups;
}

// Granted twice by the capability (once through the default set, once singly); a second identical
// entry changes nothing about the answer.
constexpr std::array<std::string_view, 5> k_doubled{"plugin:event|emit", "plugin:event|emit_to",
                                                    "plugin:event|listen", "plugin:event|unlisten",
                                                    "plugin:window|is_maximized"};

// No webview pattern is set, so such a grant can match by window label alone.
GrantEntry window_grant() { return GrantEntry{.local = true, .window_patterns = {"main", "overlay"}}; }

bool glob_matches(const std::string& pattern, std::string_view text) {
    return fnmatch(pattern.c_str(), std::string(text).c_str(), 0) == 0;
}

// An empty list matches nothing, so a grant without patterns of one kind relies on the other kind.
bool any_matches(const std::vector<std::string>& patterns, std::string_view text) {
    return std::ranges::any_of(patterns, [text](const std::string& p) { return glob_matches(p, text); });
}

}  // namespace

const PermissionTable& permission_table() {
    // The static local runs the builder once, even when first calls race, and keeps the returned
    // reference valid between calls.
    static const PermissionTable table = [] {
        PermissionTable built;
        for (const auto& group : granted_groups()) {
            for (const auto command : group.commands) {
                std::string key = "plugin:";
                key.append(group.plugin).append("|").append(command);
                built.allowed[std::move(key)].push_back(window_grant());
            }
        }
        // The result of find is used unchecked, so a doubled key must also stand in the groups.
        // Afterwards "plugin:event|emit" holds two equal grants and "plugin:store|get" one.
        for (const auto key : k_doubled) {
            built.allowed.find(key)->second.push_back(window_grant());
        }
        return built;
    }();
    return table;
}

bool is_local_origin(std::string_view origin) {
    return origin == k_local_origin ||
           (origin.starts_with(k_local_origin) && origin.substr(k_local_origin.size()).starts_with('/'));
}

// Returns copies of the matching entries in table order, never an empty list: without a match the
// result is nullopt, so has_value() is the whole answer.
std::optional<std::vector<GrantEntry>> resolve_access(const PermissionTable& table,
                                                      std::string_view command_key, std::string_view window,
                                                      std::string_view webview, std::string_view origin) {
    // A denied key refuses the call by its mere presence; the windows and origins in its entries
    // are not looked at.
    if (table.denied.contains(command_key)) {
        return std::nullopt;
    }
    const auto found = table.allowed.find(command_key);
    if (found == table.allowed.end()) {
        return std::nullopt;
    }
    const bool local = is_local_origin(origin);
    std::vector<GrantEntry> kept;
    for (const auto& entry : found->second) {
        // A local grant never serves a remote page, nor a remote grant a local one, even where its
        // URL pattern would match.
        const bool context_matches =
            entry.local ? local : (!local && glob_matches(entry.remote_url_pattern, origin));
        if (!context_matches) {
            continue;
        }
        if (any_matches(entry.webview_patterns, webview) || any_matches(entry.window_patterns, window)) {
            kept.push_back(entry);
        }
    }
    if (kept.empty()) {
        return std::nullopt;
    }
    return kept;
}

// The returned check holds a reference to the table, not a copy, so a table passed in must outlive
// it.
framework::PermissionCheck make_permission_check(const PermissionTable& table) {
    return [&table](std::string_view window, std::string_view origin, std::string_view plugin,
                    std::string_view command) {
        std::string key = "plugin:";
        key.append(plugin).append("|").append(command);
        // Each window carries one webview under its own label.
        return resolve_access(table, key, window, window, origin).has_value();
    };
}

}  // namespace voxlane::config
