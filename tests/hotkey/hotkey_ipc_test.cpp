// The hotkey commands in the program as it is wired today, through voxlane-ipc on the test desktop:
// the real set-up, dispatcher, global-shortcut plug-in and PulseAudio capture (the pipe-source
// microphone fed by mic-feed), keys from XTest (xdotool).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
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

void pump(IpcClient& ipc) { voxlane::testing::pump(ipc, "hotkey_is_registered"); }

bool log_reaches(IpcClient& ipc, const std::string& line, std::size_t n) {
    return voxlane::testing::log_reaches(ipc, "hotkey_is_registered", line, n);
}

// The hotkey and overlay-state events from `from` on, one short text each (the pages send
// overlay:auth-status of their own, so that one is left out).
std::vector<std::string> hotkey_sequence(const std::vector<IpcEvent>& events, std::size_t from = 0) {
    std::vector<std::string> seen;
    for (std::size_t i = from; i < events.size(); ++i) {
        const auto& e = events[i];
        if (e.name == "overlay:recording-state")
            seen.push_back("state " + e.payload["state"].get<std::string>());
        else if (e.name == "hotkey-down" || e.name == "hotkey-up" || e.name == "native-recording-complete")
            seen.push_back(e.name);
    }
    return seen;
}

TEST(HotkeyIpc, DefaultHotkeyInTheWiredProgram) {
    const fs::path dir = fs::temp_directory_path() / ("voxlane-hotkey-ipc-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    IpcClient ipc({{"XDG_DATA_HOME", (dir / "data").string()}, {"HOME", dir.string()}, {"VOXLANE_LOG", "info"}});

    // A key given twice in the JSON text is refused before the command runs.
    auto twice = ipc.call_raw(
        R"({"cmd":"hotkey_register","args":{"config":{"hotkey":"F8","hotkey":"Insert","doubleTapEnabled":true,"doubleTapThresholdMs":300}}})");
    EXPECT_EQ(twice.err, "voxlane-ipc: the call has a duplicate key `hotkey`");
    EXPECT_EQ(ipc.call("hotkey_is_registered").text, "false");

    auto defaults = ipc.call("hotkey_get_default");
    ASSERT_TRUE(defaults.ok()) << *defaults.err;
    auto registered = ipc.call("hotkey_register", {{"config", defaults.value()}});
    ASSERT_EQ(registered.text, "null") << registered.err.value_or("");
    EXPECT_EQ(ipc.call("hotkey_is_registered").text, "true");
    EXPECT_EQ(ipc.call("hotkey_get_config").text, *defaults.text);
    EXPECT_EQ(ipc.stderr_text().find("[Init] Audio capture is not built yet"), std::string::npos);
    EXPECT_NE(ipc.stderr_text().find("[Init] Native transcription is not built yet"), std::string::npos);

    ASSERT_EQ(std::system("xdotool key Insert"), 0);
    ASSERT_TRUE(ipc.wait_for_stderr("Hotkey released"));
    // Events are written before the reply of a later call.
    EXPECT_EQ(ipc.call("hotkey_unregister").text, "null");
    // A tap records what little came and, with no transcription client yet, leaves it to the pages.
    EXPECT_EQ(hotkey_sequence(ipc.events()),
              (std::vector<std::string>{"state recording", "hotkey-down", "native-recording-complete",
                                        "state processing", "hotkey-up"}));
    ipc.close_input();
    EXPECT_TRUE(ipc.wait_exit(std::chrono::seconds(30)));
    fs::remove_all(dir);
}

// Holding the default hotkey records the real microphone for as long as the key is down; the overlay
// shows "recording" (again after 300 ms, as the hold still runs) until the release hands it on.
TEST(HotkeyIpc, HeldHotkeyRecordsTheMicrophone) {
    const fs::path dir = fs::temp_directory_path() / ("voxlane-hotkey-hold-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    IpcClient ipc({{"XDG_DATA_HOME", (dir / "data").string()}, {"HOME", dir.string()}, {"VOXLANE_LOG", "info"}});
    ASSERT_TRUE(ipc.wait_for_stderr("[AUDIO] Warmup: stream built and paused"));
    // The default key without the double tap, so that one hold soon after another is a hold again.
    auto config = ipc.call("hotkey_get_default").value();
    config["doubleTapEnabled"] = false;
    ASSERT_EQ(ipc.call("hotkey_register", {{"config", config}}).text, "null");
    // Silence flows between the items, so that the microphone delivers for the whole hold.
    voxlane::testing::MicFeed mic;

    struct Case {
        const char* name;
        const char* item;
        bool native;
        const char* path_log;
    };
    const std::vector<Case> cases = {
        {"tone, native on", "tone:440:1200", true, "TranscriptionManager not available, using React path"},
        {"speech, native off", "say:the weather is nice today", false,
         "Using React transcription path (native disabled)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ipc.call("transcription_set_native_enabled", {{"enabled", c.native}}).text, "null");
        const auto log_before = ipc.stderr_text();
        const auto events_before = ipc.events().size();
        const auto begin = std::chrono::steady_clock::now();
        double fed_ms = 0;
        {
            voxlane::testing::KeyHold hold("Insert");
            ASSERT_TRUE(log_reaches(ipc, "[LATENCY] stream.play() took",
                                    occurrences(log_before, "[LATENCY] stream.play() took") + 1));
            auto played = std::async(std::launch::async, [&] { return mic.play(c.item); });
            while (played.wait_for(50ms) != std::future_status::ready) pump(ipc);
            const auto fed = played.get();
            EXPECT_EQ(fed.dropped, 0u);
            fed_ms = static_cast<double>(fed.bytes) / 96.0;  // s16le at 48 kHz
        }
        const auto held_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        ASSERT_TRUE(log_reaches(ipc, "Hotkey released", occurrences(log_before, "Hotkey released") + 1));

        const auto events = ipc.events();
        EXPECT_EQ(hotkey_sequence(events, events_before),
                  (std::vector<std::string>{"state recording", "hotkey-down", "state recording",
                                            "native-recording-complete", "state processing", "hotkey-up"}));
        const IpcEvent* complete = nullptr;
        for (std::size_t i = events_before; i < events.size(); ++i)
            if (events[i].name == "native-recording-complete") complete = &events[i];
        ASSERT_NE(complete, nullptr);
        const auto& result = complete->payload;
        // What the microphone delivered between the press and the release: all of the item played
        // inside the hold, and no more than the hold and what silence was already waiting in the pipe.
        const auto duration_ms = result["durationMs"].get<double>();
        EXPECT_GE(duration_ms, fed_ms);
        EXPECT_LE(duration_ms, held_ms + 150.0);
        EXPECT_EQ(occurrences(ipc.stderr_text(), "Re-emitted overlay events after 300ms delay"),
                  occurrences(log_before, "Re-emitted overlay events after 300ms delay") + 1);
        EXPECT_EQ(result["hadSpeech"], true);
        EXPECT_EQ(result["sampleRate"], 16000);
        EXPECT_EQ(result["channels"], 1);
        EXPECT_EQ(result["audioData"].size() / 32, result["durationMs"].get<std::size_t>());
        EXPECT_EQ(occurrences(ipc.stderr_text(), c.path_log), occurrences(log_before, c.path_log) + 1);
    }
    EXPECT_EQ(ipc.call("hotkey_unregister").text, "null");
    ipc.close_input();
    EXPECT_TRUE(ipc.wait_exit(std::chrono::seconds(30)));
    fs::remove_all(dir);
}

}  // namespace
