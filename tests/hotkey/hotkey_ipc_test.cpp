// The hotkey commands in the program as it is wired today, through voxlane-ipc on the test desktop:
// the real set-up, dispatcher, global-shortcut plug-in, PulseAudio capture (the pipe-source
// microphone fed by mic-feed) and transcription client (the stand-in service on 127.0.0.1), keys from
// XTest (xdotool).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "standin/standin.h"
#include "support/sha256_hex.h"
#include "tools/ipc_client.h"
#include "tools/ipc_log.h"
#include "tools/rig.h"

namespace {

using voxlane::testing::IpcClient;
using voxlane::testing::IpcEvent;
using nlohmann::json;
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

// The events up to and including the release's `hotkey-up`: what the flow sends after it runs on.
std::vector<std::string> up_to_release(std::vector<std::string> seen) {
    auto up = std::find(seen.begin(), seen.end(), "hotkey-up");
    if (up != seen.end()) seen.erase(up + 1, seen.end());
    return seen;
}

// The program against the stand-in service, its microphone stream built and a user's token handed over;
// none when it does not get that far.
std::unique_ptr<IpcClient> signed_in_program(const fs::path& dir, voxlane::testing::Standin& standin) {
    auto ipc = std::make_unique<IpcClient>(IpcClient::Env{{"XDG_DATA_HOME", (dir / "data").string()},
                                                          {"HOME", dir.string()},
                                                          {"VOXLANE_LOG", "info"},
                                                          {"VOXLANE_API_URL", standin.url()}});
    if (!ipc->wait_for_stderr("[AUDIO] Warmup: stream built and paused")) return nullptr;
    if (ipc->call("auth_set_token", {{"token", standin.token("user-1")}}).text != "null") return nullptr;
    return ipc;
}

TEST(HotkeyIpc, DefaultHotkeyInTheWiredProgram) {
    const fs::path dir = fs::temp_directory_path() / ("voxlane-hotkey-ipc-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // Nothing listens there: a tap is dropped before any connection, and none may leave the machine.
    IpcClient ipc({{"XDG_DATA_HOME", (dir / "data").string()},
                   {"HOME", dir.string()},
                   {"VOXLANE_LOG", "info"},
                   {"VOXLANE_API_URL", "http://127.0.0.1:9"}});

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

    ASSERT_EQ(std::system("xdotool key Insert"), 0);
    ASSERT_TRUE(ipc.wait_for_stderr("Hotkey released"));
    // A tap records what little came and hands it to the native transcription, which drops so short a
    // recording and hides the overlay on its own.
    ASSERT_TRUE(log_reaches(ipc, "Quick release detected (", 1));
    // Events are written before the reply of a later call.
    EXPECT_EQ(ipc.call("hotkey_unregister").text, "null");
    auto seen = hotkey_sequence(ipc.events());
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "state hidden"), 1);
    std::erase(seen, "state hidden");
    // A loaded desktop may take over 300 ms to handle the first press, so the repeat may still come.
    if (auto repeat = std::find(seen.begin() + 1, seen.end(), "state recording"); repeat != seen.end())
        seen.erase(repeat);
    EXPECT_EQ(seen, (std::vector<std::string>{"state recording", "hotkey-down", "native-recording-complete",
                                              "hotkey-up"}));
    EXPECT_EQ(occurrences(ipc.stderr_text(), "Native transcription task spawned successfully"), 1u);
    ipc.close_input();
    EXPECT_TRUE(ipc.wait_exit(std::chrono::seconds(30)));
    fs::remove_all(dir);
}

// Holding the default hotkey records the real microphone for as long as the key is down; the overlay
// shows "recording" (again after 300 ms, as the hold still runs) until the release hands it on: with
// native transcription to the stand-in service, which receives exactly the recording and the context of
// the window in front and whose text lands in that window; without, to the pages.
TEST(HotkeyIpc, HeldHotkeyRecordsTheMicrophone) {
    const fs::path dir = fs::temp_directory_path() / ("voxlane-hotkey-hold-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const std::string scenario = R"({"transcribe":{"default":{"text":"The weather is nice today."}}})";
    voxlane::testing::Standin standin;
    auto program = signed_in_program(dir, standin);
    ASSERT_TRUE(program);
    auto& ipc = *program;
    // The default key without the double tap, so that one hold soon after another is a hold again.
    auto config = ipc.call("hotkey_get_default").value();
    config["doubleTapEnabled"] = false;
    ASSERT_EQ(ipc.call("hotkey_register", {{"config", config}}).text, "null");
    voxlane::testing::PasteTarget target("Weather report - Editor");
    // Silence flows between the items, so that the microphone delivers for the whole hold.
    voxlane::testing::MicFeed mic;

    struct Case {
        const char* name;
        const char* item;
        bool native;
        const char* path_log;
        std::vector<std::string> sequence;
    };
    const std::vector<Case> cases = {
        {"speech, native on", "say:the weather is nice today", true, "Native transcription task spawned successfully",
         {"state recording", "hotkey-down", "state recording", "native-recording-complete", "hotkey-up"}},
        {"tone, native off", "tone:440:1200", false, "Using React transcription path (native disabled)",
         {"state recording", "hotkey-down", "state recording", "native-recording-complete", "state processing",
          "hotkey-up"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin.reset();
        standin.set_scenario(scenario);
        ASSERT_EQ(ipc.call("transcription_set_native_enabled", {{"enabled", c.native}}).text, "null");
        ASSERT_TRUE(target.activate());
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
        const std::string done = "Native transcription complete: 26 chars (attempt 1)";
        if (c.native) {
            ASSERT_TRUE(log_reaches(ipc, done, occurrences(log_before, done) + 1));
            // The result handling pastes the service's text into the window the hold began in.
            EXPECT_TRUE(target.wait_for_text("The weather is nice today. "));
        }

        const auto events = ipc.events();
        EXPECT_EQ(up_to_release(hotkey_sequence(events, events_before)), c.sequence);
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

        // One session at the service with the native path, none without.
        const auto log = standin.log();
        std::vector<json> audio, configs;
        std::size_t sessions = 0;
        for (const auto& e : log) {
            if (e["kind"] == "handshake") ++sessions;
            if (e["kind"] == "binary" && e["dir"] == "in") audio.push_back(e);
            if (e["kind"] == "text" && e["dir"] == "in" && e["step"] == "config") configs.push_back(e);
            EXPECT_NE(e["kind"], "violation") << e.dump();
        }
        EXPECT_EQ(sessions, c.native ? 1u : 0u);
        if (!c.native) continue;
        ASSERT_EQ(audio.size(), 1u);
        const auto pcm = result["audioData"].get<std::vector<std::uint8_t>>();
        EXPECT_EQ(audio[0]["length"], pcm.size());
        EXPECT_EQ(audio[0]["sha256"], voxlane::test::sha256_hex(pcm));
        ASSERT_EQ(configs.size(), 1u);
        // The context captured at the press, as the flow's JSON text.
        const auto sent = json::parse(configs[0]["text"].get<std::string>());
        ASSERT_TRUE(sent.contains("app_context")) << sent.dump();
        const auto context = json::parse(sent["app_context"].get<std::string>());
        EXPECT_EQ(context["window_title"], "Weather report - Editor");
        EXPECT_EQ(occurrences(ipc.stderr_text(), "[DIAG] handle_recording_complete: " + std::to_string(pcm.size()) +
                                                     " bytes, " + std::to_string(pcm.size() / 32) + "ms, context="),
                  1u);
    }
    EXPECT_EQ(ipc.call("hotkey_unregister").text, "null");
    ipc.close_input();
    EXPECT_TRUE(ipc.wait_exit(std::chrono::seconds(30)));
    fs::remove_all(dir);
}

// The notes hotkey in the wired program only tells the pages how long it was held: they run the voice
// note from there, so nothing records natively and no session reaches the service.
TEST(HotkeyIpc, NotesHotkeyLeavesTheNoteToThePages) {
    const fs::path dir = fs::temp_directory_path() / ("voxlane-notes-hotkey-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    voxlane::testing::Standin standin;
    auto program = signed_in_program(dir, standin);
    ASSERT_TRUE(program);
    auto& ipc = *program;
    ASSERT_EQ(ipc.call("notes_hotkey_register", {{"config", ipc.call("notes_hotkey_get_default").value()}}).text,
              "null");
    const auto begin = std::chrono::steady_clock::now();
    {
        voxlane::testing::KeyHold hold("alt+f");
        ASSERT_TRUE(log_reaches(ipc, "Notes hotkey pressed", 1));
    }
    ASSERT_TRUE(log_reaches(ipc, "Notes hotkey released (hold: ", 1));
    const auto held_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_EQ(ipc.call("notes_hotkey_unregister").text, "null");

    std::vector<std::string> seen;
    json up;
    for (const auto& e : ipc.events()) {
        if (e.name.starts_with("notes-hotkey-") || e.name == "native-recording-complete" ||
            e.name == "overlay:recording-state")
            seen.push_back(e.name);
        if (e.name == "notes-hotkey-up") up = e.payload;
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"notes-hotkey-down", "notes-hotkey-up"}));
    EXPECT_EQ(up["hotkey"], "Alt+F");
    EXPECT_LE(up["holdDurationMs"].get<double>(), held_ms);
    EXPECT_EQ(up["isToggle"], up["holdDurationMs"].get<std::uint64_t>() < 300);
    EXPECT_EQ(ipc.stderr_text().find("[AUDIO] start: dispatched StartRecording"), std::string::npos);
    for (const auto& e : standin.log()) EXPECT_NE(e["kind"], "handshake");
    ipc.close_input();
    EXPECT_TRUE(ipc.wait_exit(std::chrono::seconds(30)));
    fs::remove_all(dir);
}

}  // namespace
