// The voice-note task with the program's own neighbours on the test desktop: a note recorded from the
// real microphone (PulseAudio's pipe source, fed by mic-feed) through the shell's capture and handed to
// the notes task with the managed TranscriptionManager reaches the stand-in service on 127.0.0.1 as
// exactly that recording, with the style "simple" and no context, and the service's text comes back to
// the pages.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/audio_capture.h"
#include "audio/clock.h"
#include "audio/pulse/pulse_capture.h"
#include "fakes/log_capture.h"
#include "hotkey/hotkey_services.h"
#include "hotkey/transcription_tasks.h"
#include "shell/hotkey_wiring.h"
#include "standin/standin.h"
#include "support/eventually.h"
#include "support/sha256_hex.h"
#include "tools/rig.h"
#include "transcription/auth_token_store.h"
#include "transcription/recording_flow.h"
#include "transcription/transcription_manager.h"

namespace voxlane::hotkey {
namespace {

using framework::Json;
using nlohmann::json;
using namespace std::chrono_literals;

TEST(NotesTaskDesktop, RecordedNoteIsTranscribedByTheService) {
    test::LogCapture logs;
    voxlane::testing::Standin standin;
    standin.set_scenario(R"({"transcribe":{"default":{"text":"Buy oat milk."}}})");
    transcription::set_auth_token(standin.token("user-1"));

    framework::App app;
    std::mutex mutex;
    std::vector<std::pair<std::string, Json>> events;
    for (const char* name : {"notes-transcription-complete", "overlay:recording-state", "overlay:toast"})
        app.listen(name, [&, name = std::string(name)](const Json& payload) {
            // The microphone's watchdog warns when the first samples take five seconds, which a loaded
            // machine can make them do; that warning is about the machine, not the note.
            if (payload.is_object() && payload.value("messageKey", "") == "toast.micAccessTimeout") return;
            std::lock_guard lock(mutex);
            events.emplace_back(name, payload);
        });
    // What the set-up manages for the hotkeys: the capture on PulseAudio and the transcription client.
    auto capture = std::make_shared<audio::AudioCaptureManager>(audio::pulse::make_capture_backend(),
                                                                 audio::system_clock());
    {
        std::lock_guard lock(capture->mutex());
        ASSERT_TRUE(capture->warmup(app));
    }
    app.states().manage(capture);
    // The flows' services are the runtime's, as without a registered FlowServices state.
    app.states().manage(std::make_shared<transcription::TranscriptionManager>(app.runtime(), standin.url()));
    auto neighbours = shell::make_hotkey_neighbours(app);
    auto services = std::make_shared<HotkeyServices>();
    services->neighbours = neighbours;
    app.states().manage(services);
    ASSERT_TRUE(test::eventually([&] { return logs.any_contains("[AUDIO] Warmup: stream built and paused"); }));

    voxlane::testing::MicFeed mic;
    {
        auto audio = neighbours->lock_audio_capture();
        ASSERT_TRUE(audio);
        ASSERT_TRUE(audio->start(app));
    }
    ASSERT_TRUE(test::eventually([&] { return logs.any_contains("[LATENCY] stream.play() took"); }));
    EXPECT_EQ(mic.play("say:buy oat milk").dropped, 0u);
    RecordingResult note;
    {
        auto audio = neighbours->lock_audio_capture();
        ASSERT_TRUE(audio);
        auto stopped = audio->stop();
        ASSERT_TRUE(stopped) << stopped.error();
        note = std::move(*stopped);
    }
    ASSERT_GE(note.duration_ms, 500u);
    notes_transcription_task(app, note.audio_data, neighbours->transcription_manager(), note.duration_ms);

    auto seen = [&] {
        std::lock_guard lock(mutex);
        return events;
    };
    ASSERT_TRUE(test::eventually([&] { return seen().size() >= 2; }));
    const auto got = seen();
    ASSERT_EQ(got.size(), 2u) << [&] {
        std::string all;
        for (const auto& [name, payload] : got) all += name + " " + payload.dump() + "\n";
        return all;
    }();
    EXPECT_EQ(got[0].first, "notes-transcription-complete");
    EXPECT_EQ(got[0].second["text"], "Buy oat milk.");
    EXPECT_DOUBLE_EQ(got[0].second["durationSeconds"].get<double>(), static_cast<double>(note.duration_ms) / 1000.0);
    EXPECT_EQ(got[1].first, "overlay:recording-state");
    EXPECT_EQ(got[1].second, (Json{{"state", "hidden"}, {"mode", "hold"}}));

    // One session with exactly the recording, as a note: the style "simple" and no context.
    std::size_t sessions = 0;
    std::vector<json> audio, configs;
    for (const auto& e : standin.log()) {
        if (e["kind"] == "handshake") ++sessions;
        if (e["kind"] == "binary" && e["dir"] == "in") audio.push_back(e);
        if (e["kind"] == "text" && e["dir"] == "in" && e["step"] == "config") configs.push_back(e);
        EXPECT_NE(e["kind"], "violation") << e.dump();
    }
    EXPECT_EQ(sessions, 1u);
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(audio[0]["length"], note.audio_data.size());
    EXPECT_EQ(audio[0]["sha256"], test::sha256_hex(note.audio_data));
    ASSERT_EQ(configs.size(), 1u);
    const auto config = json::parse(configs[0]["text"].get<std::string>());
    EXPECT_EQ(config["style"], "simple");
    EXPECT_FALSE(config.contains("app_context"));
    EXPECT_FALSE(logs.any_contains("transcription task panicked"));

    app.runtime().shutdown();
    transcription::set_auth_token(std::nullopt);
}

}  // namespace
}  // namespace voxlane::hotkey
