// The Fn-key mode in the whole program through voxlane-ipc on the test desktop: the real set-up,
// commands, keyboard hook (XTest keys from xdotool), global-shortcut plug-in and PulseAudio capture
// with the pipe-source microphone fed by mic-feed.
#include <gtest/gtest.h>
// Xlib after GoogleTest: it defines the macro Bool.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "tools/ipc_client.h"
#include "tools/ipc_log.h"
#include "tools/rig.h"

namespace {

using voxlane::testing::IpcClient;
using voxlane::testing::IpcEvent;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

using voxlane::testing::occurrences;

void pump(IpcClient& ipc) { voxlane::testing::pump(ipc, "fn_key_is_active"); }

bool log_reaches(IpcClient& ipc, const std::string& line, std::size_t n) {
    return voxlane::testing::log_reaches(ipc, "fn_key_is_active", line, n);
}

// The trigger's events from `from` on, one short text each.
std::vector<std::string> trigger_sequence(const std::vector<IpcEvent>& events, std::size_t from) {
    std::vector<std::string> seen;
    for (std::size_t i = from; i < events.size(); ++i) {
        const auto& e = events[i];
        if (e.name == "overlay:recording-state")
            seen.push_back("state " + e.payload["state"].get<std::string>());
        else if (e.name == "hotkey-down" || e.name == "hotkey-up")
            seen.push_back(e.name + " " + e.payload["hotkey"].get<std::string>());
        else if (e.name == "native-recording-complete" || e.name == "keyboard-initialized")
            seen.push_back(e.name);
    }
    return seen;
}

TEST(FnKeyIpc, HoldOfInsertInTheModeAndTheDictationHotkeyAfterIt) {
    const fs::path dir = fs::temp_directory_path() / ("voxlane-fn-key-ipc-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    IpcClient ipc(
        {{"XDG_DATA_HOME", (dir / "data").string()}, {"HOME", dir.string()}, {"VOXLANE_LOG", "debug"}});
    ASSERT_TRUE(ipc.wait_for_stderr("[AUDIO] Warmup: stream built and paused"));

    // The commands that answer constants, and the argument check of fn_key_set_enabled.
    EXPECT_EQ(ipc.call("fn_key_check_permission").text, "true");
    for (const char* cmd : {"fn_key_request_permission", "fn_key_restore_globe",
                            "fn_key_restore_emoji_picker", "fn_key_stop", "fn_key_reset_toggle"})
        EXPECT_EQ(ipc.call(cmd).text, "null") << cmd;
    EXPECT_EQ(ipc.call("fn_key_set_enabled").err,
              "invalid args `enabled` for command `fn_key_set_enabled`: command fn_key_set_enabled missing "
              "required key enabled");
    EXPECT_EQ(
        ipc.call("fn_key_set_enabled", {{"enabled", "true"}}).err,
        "invalid args `enabled` for command `fn_key_set_enabled`: invalid type: string \"true\", expected a "
        "boolean");
    EXPECT_EQ(ipc.call("fn_key_is_active").text, "false");
    // The log comes through a pipe of its own: a line written before a reply can be read after it.
    EXPECT_TRUE(log_reaches(ipc, "No permission request needed on Windows", 1));

    // One announcement per call of either keyboard-capture command.
    auto before = ipc.events().size();
    EXPECT_EQ(ipc.call("initialize_keyboard_capture").text, "null");
    EXPECT_EQ(ipc.call("restart_keyboard_capture").text, "null");
    EXPECT_EQ(trigger_sequence(ipc.events(), before),
              (std::vector<std::string>{"keyboard-initialized", "keyboard-initialized"}));

    // The dictation hotkey first, then the mode takes Insert from it.
    auto config = ipc.call("hotkey_get_default").value();
    config["doubleTapEnabled"] = false;
    ASSERT_EQ(ipc.call("hotkey_register", {{"config", config}}).text, "null");
    ASSERT_EQ(ipc.call("fn_key_set_enabled", {{"enabled", true}}).text, "null");
    EXPECT_EQ(ipc.call("fn_key_start").text, "null");
    EXPECT_EQ(ipc.call("fn_key_is_active").text, "true");
    ASSERT_EQ(ipc.call("transcription_set_native_enabled", {{"enabled", false}}).text, "null");

    voxlane::testing::MicFeed mic;
    const auto log_before = ipc.stderr_text();
    before = ipc.events().size();
    {
        voxlane::testing::KeyHold hold("Insert");
        ASSERT_TRUE(
            log_reaches(ipc, "Native audio recording started (Fn key, mode: hold)",
                        occurrences(log_before, "Native audio recording started (Fn key, mode: hold)") + 1));
        auto played =
            std::async(std::launch::async, [&] { return mic.play("say:the weather is nice today"); });
        while (played.wait_for(50ms) != std::future_status::ready) pump(ipc);
        (void)played.get();
    }
    ASSERT_TRUE(log_reaches(ipc, "Using React transcription path (native disabled)",
                            occurrences(log_before, "Using React transcription path (native disabled)") + 1));
    pump(ipc);  // events are written before the reply of a later call
    EXPECT_EQ(trigger_sequence(ipc.events(), before),
              (std::vector<std::string>{"hotkey-down Fn", "state recording", "hotkey-up Fn",
                                        "native-recording-complete", "state processing"}));
    // The dictation hotkey stayed silent.
    EXPECT_EQ(occurrences(ipc.stderr_text(), "Hotkey pressed"), 0u);
    EXPECT_EQ(ipc.call("fn_key_is_toggle_recording").text, "false");

    // After the mode, Insert is the dictation hotkey's again.
    const auto hook_stops = occurrences(ipc.stderr_text(), "Windows keyboard hook stopped");
    ASSERT_EQ(ipc.call("fn_key_stop").text, "null");
    EXPECT_EQ(ipc.call("fn_key_is_active").text, "false");
    EXPECT_TRUE(log_reaches(ipc, "Windows keyboard hook stopped", hook_stops + 1));
    before = ipc.events().size();
    ASSERT_EQ(std::system("xdotool key Insert"), 0);
    ASSERT_TRUE(log_reaches(ipc, "Hotkey released", 1));
    const auto after = trigger_sequence(ipc.events(), before);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(std::count(after.begin(), after.end(), "hotkey-down Insert"), 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), "hotkey-up Insert"), 1);
    EXPECT_EQ(ipc.call("hotkey_unregister").text, "null");
    ipc.close_input();
    EXPECT_TRUE(ipc.wait_exit(std::chrono::seconds(30)));
    fs::remove_all(dir);
}

// Another client holding Insert (with Control, which the hook also grabs) fails the start with the
// grab's error; the mode stays off, and starts once the other client has let the key go.
TEST(FnKeyIpc, TriggerHeldByAnotherClientFailsTheStart) {
    const fs::path dir = fs::temp_directory_path() / ("voxlane-fn-key-grab-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    IpcClient ipc(
        {{"XDG_DATA_HOME", (dir / "data").string()}, {"HOME", dir.string()}, {"VOXLANE_LOG", "info"}});
    {
        std::unique_ptr<Display, int (*)(Display*)> other(XOpenDisplay(nullptr), XCloseDisplay);
        ASSERT_TRUE(other);
        XGrabKey(other.get(), XKeysymToKeycode(other.get(), XK_Insert), ControlMask,
                 DefaultRootWindow(other.get()), False, GrabModeAsync, GrabModeAsync);
        XSync(other.get(), False);
        EXPECT_EQ(ipc.call("fn_key_start").err,
                  "Failed to install keyboard hook: BadAccess: another client holds the key");
        EXPECT_EQ(ipc.call("fn_key_is_active").text, "false");
    }
    EXPECT_EQ(ipc.call("fn_key_start").text, "null");
    EXPECT_EQ(ipc.call("fn_key_is_active").text, "true");
    // The program ends cleanly with the mode still on.
    ipc.close_input();
    EXPECT_TRUE(ipc.wait_exit(std::chrono::seconds(30)));
    EXPECT_EQ(ipc.exit_code(), std::optional<int>(0));
    fs::remove_all(dir);
}

}  // namespace
