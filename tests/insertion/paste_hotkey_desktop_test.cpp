// The insertion commands and the clipboard paste hotkey on the test desktop: real chords from XTest
// against the global-shortcut plug-in's grabs, pastes into a paste-target window, and another X client
// that holds a chord first.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>

#include "command_call.h"
#include "fakes/log_capture.h"
#include "framework/app.h"
#include "framework/plugins/global_shortcut/global_shortcut_plugin.h"
#include "insertion/paste_hotkey.h"
#include "platform/clipboard.h"
#include "plugins/support/glib_backend.h"
#include "tools/rig.h"
// Xlib after GoogleTest: it defines the macro Bool.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace voxlane::insertion {
namespace {

using testing::call_command;
using voxlane::testing::PasteTarget;
using Json = framework::Json;

class PasteHotkeyDesktop : public ::testing::Test {
  protected:
    // Every wait's bound: generous enough for a machine under load.
    static constexpr std::chrono::seconds k_bound{60};
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
    void SetUp() override {
        app.set_backend(&backend);
        app.add_plugin(framework::plugins::make_global_shortcut_plugin());
        app.plugin("global-shortcut")->initialize(app);
        app.states().manage(hotkey);
    }
    void TearDown() override { (void)unregister_paste_hotkey(app); }

    testing::Answer call(const std::string& name, Json args = Json::object()) {
        return call_command(app, name, std::move(args), [] { g_main_context_iteration(nullptr, FALSE); });
    }
    static bool lands(PasteTarget& target, const std::string& text) {
        return test::pump_until([&] { return target.text() == text; }, k_bound);
    }
    std::size_t events(const std::string& name) {
        std::size_t n = 0;
        for (auto& e : backend.events(name)) n += e.payload.is_null();
        return n;
    }
    // Waits until `message` was logged `times`.
    bool logged(const std::string& message, std::size_t times = 1) {
        return test::pump_until([&] { return logs.with_message(message).size() >= times; }, k_bound);
    }
    // What the insertion and the clipboard logged: shown when a wait for one of their lines fails.
    std::string clipboard_log() const {
        std::string out;
        for (auto& r : logs.records())
            if (r.message.find("lipboard") != std::string::npos || r.message.find("aste") != std::string::npos)
                out += r.message + "\n";
        return out;
    }

    test::LogCapture logs;
    test::GlibBackend backend;
    framework::App app;
    std::shared_ptr<ClipboardHotkeyStateWrapper> hotkey = std::make_shared<ClipboardHotkeyStateWrapper>();
};

TEST_F(PasteHotkeyDesktop, InsertTextPastesOrHandsTheTextToTheHotkey) {
    PasteTarget target("Notes - Editor");
    ASSERT_TRUE(target.activate());
    auto typed = call("type_text", {{"text", "typed"}});
    EXPECT_EQ(typed.ok, R"({"success":true,"chars_inserted":5,"error":null})");
    ASSERT_TRUE(lands(target, "typed"));

    auto pasted = call("insert_text", {{"text", " and inserted"}});
    ASSERT_TRUE(pasted.ok) << *pasted.err;
    EXPECT_EQ(Json::parse(*pasted.ok)["method"], "DirectTyping");
    EXPECT_EQ(Json::parse(*pasted.ok)["app_context"]["window_title"], "Notes - Editor");
    ASSERT_TRUE(lands(target, "typed and inserted"));

    auto handed = call("insert_text", {{"text", "for later"}, {"options", {{"prefer_clipboard", true}}}});
    ASSERT_TRUE(handed.ok);
    EXPECT_EQ(Json::parse(*handed.ok)["method"], "VoxlaneClipboard");
    ASSERT_EQ(call("clipboard_register_paste_hotkey").ok, "null");
    voxlane::testing::xdotool({"key", "ctrl+alt+v"});
    ASSERT_TRUE(lands(target, "typed and insertedfor later "));
    ASSERT_TRUE(test::pump_until([&] { return events("voxlane-clipboard-pasted") == 1; }));
    // A copy of the user's own, then the chord alone pastes it.
    ASSERT_TRUE(test::while_pumping([&] { return platform::clipboard_service(app)->set_text(" copied"); }));
    EXPECT_EQ(call("send_paste_shortcut").ok, "null");
    ASSERT_TRUE(lands(target, "typed and insertedfor later  copied"));
}

TEST_F(PasteHotkeyDesktop, APressPastesTheEntryOnceAndAQuickSecondPressIsDebounced) {
    PasteTarget target("Notes - Editor");
    ASSERT_TRUE(target.activate());
    ASSERT_EQ(call("clipboard_register_paste_hotkey").ok, "null");
    EXPECT_EQ(call("clipboard_is_registered").ok, "true");
    // The debounce reads a clock of the test's: however slowly the presses arrive, the two of one
    // moment are one press apart by that clock.
    auto now = std::chrono::steady_clock::now();
    hotkey->clock = [&now] { return now; };

    voxlane::testing::xdotool({"key", "ctrl+alt+v"});
    ASSERT_TRUE(test::pump_until([&] { return events("voxlane-clipboard-empty") == 1; }, k_bound));
    EXPECT_TRUE(logged("No transcription to paste"));

    ASSERT_EQ(call("clipboard_set_current", {{"text", "hello"}, {"entryId", "t-1"}}).ok, "null");
    // Far enough from the empty press to pass its debounce; the two presses after it are not.
    now += k_paste_debounce;
    voxlane::testing::xdotool({"key", "ctrl+alt+v", "ctrl+alt+v"});
    ASSERT_TRUE(lands(target, "hello "));
    ASSERT_TRUE(logged("Voxlane clipboard paste: 6 chars inserted"));
    ASSERT_TRUE(test::pump_until([&] { return events("voxlane-clipboard-pasted") == 1; }, k_bound));
    EXPECT_TRUE(test::pump_until([&] {
        for (auto& r : logs.records())
            if (r.message.starts_with("Voxlane clipboard paste debounced (")) return true;
        return false;
    }, k_bound)) << clipboard_log();
    // A second paste would have landed before the first one's clipboard restore, which puts back what
    // the desktop's clipboard held before (an earlier test on this desktop may have left text there).
    constexpr std::string_view saved_line = "Original clipboard saved: ";
    std::vector<std::string> saved;
    for (auto& r : logs.records())
        if (r.message.starts_with(saved_line)) saved.push_back(r.message.substr(saved_line.size()));
    ASSERT_EQ(saved.size(), 1u) << clipboard_log();
    const std::string chars = saved[0];
    ASSERT_TRUE(logged("[Clipboard] Restored original (" + chars + ") after 2000ms")) << clipboard_log();
    EXPECT_EQ(target.text(), "hello ");
    EXPECT_EQ(events("voxlane-clipboard-pasted"), 1u);

    ASSERT_EQ(call("clipboard_update_config", {{"config", {{"enabled", false}}}}).ok, "null");
    EXPECT_TRUE(logged("Unregistered Voxlane clipboard paste hotkey"));
    EXPECT_EQ(call("clipboard_is_registered").ok, "false");
    EXPECT_EQ(call("clipboard_get_config").ok, R"({"enabled":false,"customHotkey":null})");
    EXPECT_EQ(call("clipboard_register_paste_hotkey").ok, "null");
    EXPECT_TRUE(logged("Voxlane clipboard paste hotkey is disabled"));
}

TEST_F(PasteHotkeyDesktop, AChordHeldByAnotherClientFailsAndLeavesNothingRegistered) {
    ASSERT_EQ(call("clipboard_register_paste_hotkey").ok, "null");
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XGrabKey(other, XKeysymToKeycode(other, XK_p), ControlMask | ShiftMask, DefaultRootWindow(other), True,
             GrabModeAsync, GrabModeAsync);
    XSync(other, False);

    auto answer = call("clipboard_update_config", {{"config", {{"enabled", true}, {"customHotkey", "Ctrl+Shift+P"}}}});
    EXPECT_EQ(answer.err, "Failed to register paste hotkey: Shortcut Control+Shift+KeyP is already taken by another application");
    EXPECT_EQ(call("clipboard_is_registered").ok, "false");
    EXPECT_EQ(call("clipboard_update_config", {{"config", {{"enabled", true}, {"customHotkey", "Ctrl+Alt"}}}}).err,
              "Paste hotkey must include a non-modifier key");
    EXPECT_EQ(call("clipboard_update_config", {{"config", {{"enabled", true}, {"customHotkey", "Ctrl+Alt+Num7"}}}}).err,
              "Unknown key in paste hotkey: num7");
    // Nothing is in force, so neither the shortcut nor the fallback's hint names a chord.
    EXPECT_EQ(call("clipboard_get_paste_shortcut").ok, "null");
    auto handed = call("insert_text", {{"text", "later"}, {"options", {{"prefer_clipboard", true}}}});
    ASSERT_TRUE(handed.ok);
    EXPECT_EQ(Json::parse(*handed.ok)["message"], nullptr);
    EXPECT_EQ(call("clipboard_update_config", {{"config", {{"customHotkey", "Ctrl+V"}}}}).err,
              "invalid args `config` for command `clipboard_update_config`: missing field `enabled`");
    XCloseDisplay(other);
    // The default chord was released when the new one was asked for: anyone may take it now.
    EXPECT_EQ(call("clipboard_update_config", {{"config", {{"enabled", true}, {"customHotkey", nullptr}}}}).ok, "null");
    EXPECT_EQ(call("clipboard_is_registered").ok, "true");
    EXPECT_EQ(call("clipboard_get_paste_shortcut").ok, R"("Ctrl+Alt+V")");
}

}  // namespace
}  // namespace voxlane::insertion
