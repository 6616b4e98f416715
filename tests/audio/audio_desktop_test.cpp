// Recording on the test desktop's PulseAudio through voxlane-ipc: audio written into the pipe-source
// microphone comes back as the recording, its chunks and its levels; the watchdog, the device list,
// the device choice, and rebuilds on device changes made with pactl.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/ipc_client.h"
#include "tools/pactl_helpers.h"
#include "tools/rig.h"
#include "support/eventually.h"

namespace {

using voxlane::testing::IpcClient;
using voxlane::testing::Fed;
using voxlane::testing::mic_feed;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

using voxlane::testing::count;
using voxlane::testing::eventually;
using voxlane::testing::run;

class AudioDesktop : public ::testing::Test {
  protected:
    static constexpr const char* k_rebuilt = "[AUDIO] DeviceChanged: rebuilt against new device";
    static constexpr const char* k_kept = "[AUDIO] DeviceChanged: input devices unchanged, keeping the stream";
    static constexpr const char* k_notice = "[AudioDeviceListener] device-change event \u2192 notifying manager";

    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("voxlane-audio-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "config");
        m_ipc = std::make_unique<IpcClient>(IpcClient::Env{{"XDG_DATA_HOME", (m_dir / "data").string()},
                                                           {"XDG_CONFIG_HOME", (m_dir / "config").string()},
                                                           {"HOME", m_dir.string()},
                                                           {"VOXLANE_LOG", "info"}});
        ASSERT_TRUE(m_ipc->wait_for_stderr("[AUDIO] Warmup: stream built and paused"));
        ASSERT_TRUE(m_ipc->wait_for_stderr("[AudioDeviceListener] PulseAudio: device notifications registered"));
    }
    void TearDown() override {
        m_ipc.reset();
        for (auto it = m_modules.rbegin(); it != m_modules.rend(); ++it) run("pactl unload-module " + *it);
        run("pactl set-default-source voxlane_mic");
        run("pactl suspend-source voxlane_mic 0");
        fs::remove_all(m_dir);
    }

    std::string load_module(const std::string& args) {
        auto index = run("pactl load-module " + args);
        m_modules.push_back(index);
        return index;
    }
    std::string log() const { return m_ipc->stderr_text(); }
    // Calls a cheap command so that the events written meanwhile are read.
    void pump() { (void)m_ipc->call("audio_is_recording"); }
    std::vector<voxlane::testing::IpcEvent> events(const std::string& name) const {
        std::vector<voxlane::testing::IpcEvent> out;
        for (auto& e : m_ipc->events())
            if (e.name == name) out.push_back(e);
        return out;
    }
    // Waits until the log line appears `n` times in all.
    bool log_count_reaches(const std::string& line, std::size_t n) {
        return eventually([&] { return count(log(), line) >= n; });
    }
    // Starts a recording and waits until the stream runs, so that nothing fed is lost.
    void start_recording() {
        const auto plays = count(log(), "[LATENCY] stream.play() took");
        ASSERT_EQ(m_ipc->call("audio_start_recording").text, "null");
        ASSERT_TRUE(log_count_reaches("[LATENCY] stream.play() took", plays + 1));
    }
    // Records what mic-feed plays (with its lead and trail silence) and stops once every whole chunk
    // of it came through; `heard_ms` is what the microphone delivered while recording.
    json record(std::vector<std::string> items, double* heard_ms = nullptr) {
        const auto chunks_before = events("native-audio-chunk").size();
        start_recording();
        const Fed fed = mic_feed(std::move(items));
        const std::size_t heard = (fed.bytes - fed.dropped) / 2;
        if (heard_ms) *heard_ms = static_cast<double>(heard) / 48.0;
        EXPECT_TRUE(eventually([&] {
            pump();
            return events("native-audio-chunk").size() - chunks_before >= heard / 9600;
        }));
        std::this_thread::sleep_for(100ms);  // the rest of the last block, below a chunk
        const auto stops = count(log(), "[AUDIO] chunker: Stop (emitted");
        auto reply = m_ipc->call("audio_stop_recording");
        EXPECT_TRUE(reply.ok()) << reply.err.value_or("");
        // The last, shorter chunk goes out when the chunker handles the stop, after the reply.
        EXPECT_TRUE(log_count_reaches("[AUDIO] chunker: Stop (emitted", stops + 1));
        pump();
        return reply.value();
    }

    fs::path m_dir;
    std::unique_ptr<IpcClient> m_ipc;
    std::vector<std::string> m_modules;
};

TEST_F(AudioDesktop, FedAudioComesBackAtSixteenKilohertzWithItsChunksAndLevels) {
    struct Case {
        const char* name;
        std::vector<std::string> items;
        bool speech;
    };
    const std::vector<Case> cases = {
        {"tone", {"tone:440:1000"}, true},
        {"speech", {"say:the quick brown fox"}, true},
        {"silence", {"silence:1000"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto chunks_before = events("native-audio-chunk").size();
        const auto levels_before = events("native-audio-level").size();
        double fed_ms = 0;
        const auto result = record(c.items, &fed_ms);
        // Up to about 85 ms more: what an earlier test left in the feeder's pipe (see below).
        EXPECT_GE(result["durationMs"].get<double>(), fed_ms - 20.0);
        EXPECT_LE(result["durationMs"].get<double>(), fed_ms + 90.0);
        EXPECT_EQ(result["sampleRate"], 16000);
        EXPECT_EQ(result["channels"], 1);
        EXPECT_EQ(result["hadSpeech"], c.speech);
        EXPECT_EQ(result["audioData"].size() / 2 / 16, result["durationMs"].get<std::size_t>());

        const auto all_chunks = events("native-audio-chunk");
        std::size_t samples = 0;
        for (std::size_t i = chunks_before; i < all_chunks.size(); ++i) {
            const auto& p = all_chunks[i].payload;
            EXPECT_EQ(p["chunkIndex"], i - chunks_before);
            if (i + 1 < all_chunks.size()) {
                EXPECT_EQ(p["audioData"].size(), 19200u);
            }
            samples += p["audioData"].size() / 2;
        }
        // The chunks hold the recording at the device's rate.
        EXPECT_NEAR(static_cast<double>(samples) / 3.0, result["audioData"].size() / 2.0, 2.0);
        const auto levels = events("native-audio-level").size() - levels_before;
        EXPECT_NEAR(static_cast<double>(levels), fed_ms / 50.0, fed_ms / 50.0 * 0.2);
        const auto timing = events("audio:timing-info");
        ASSERT_FALSE(timing.empty());
        EXPECT_EQ(timing.back().payload["firstAudioChunkLatencyMs"], 0);
    }
    EXPECT_EQ(count(log(), "[DIAG] No speech detected!"), 1u);
}

TEST_F(AudioDesktop, WatchdogToastsOnlyWhenNoBlockComes) {
    // Blocks flowing for longer than the watchdog's 5 s: no toast. The program's own log tells when
    // the first block came; on a machine so busy that it came after 5 s, the toast is right.
    record({"tone:440:5500"});
    pump();
    const std::string first = "[LATENCY] first audio callback at +";
    const auto at = log().rfind(first);
    ASSERT_NE(at, std::string::npos);
    const auto first_block_ms = std::stoul(log().substr(at + first.size()));
    const bool in_time = first_block_ms < 4900;
    if (in_time) {
        EXPECT_TRUE(events("overlay:toast").empty()) << "first block at +" << first_block_ms << " ms";
    }
    const auto toasts_before = events("overlay:toast").size();

    ASSERT_EQ(run("pactl suspend-source voxlane_mic 1"), "");
    ASSERT_EQ(m_ipc->call("audio_start_recording").text, "null");
    ASSERT_TRUE(eventually(
        [&] {
            pump();
            return events("overlay:toast").size() > toasts_before;
        },
        20s));
    EXPECT_TRUE(m_ipc->wait_for_stderr("[AUDIO] mic-access watchdog: "));
    ASSERT_EQ(m_ipc->call("audio_stop_recording").text.has_value(), true);
    const auto toasts = events("overlay:toast");
    if (in_time) {
        ASSERT_EQ(toasts.size(), 1u);
    }
    EXPECT_EQ(toasts.back().payload, json::parse(R"({"descriptionKey":"toast.micAccessTimeoutDesc","duration":8000,)"
                                             R"("messageKey":"toast.micAccessTimeout","type":"warning"})"));
}

TEST_F(AudioDesktop, ListsTheMicrophoneAsDefaultAndNoMonitor) {
    const auto devices = m_ipc->call("audio_list_devices").value();
    ASSERT_EQ(devices.size(), 1u) << devices.dump();
    EXPECT_EQ(devices[0]["isDefault"], true);
    const auto description = run("pactl list sources | sed -n '/Name: voxlane_mic/,/Description/p' | "
                                 "sed -n 's/^[[:space:]]*Description: //p'");
    EXPECT_EQ(devices[0]["name"], description);
    EXPECT_EQ(devices[0].dump().find("Monitor"), std::string::npos);
    EXPECT_TRUE(m_ipc->wait_for_stderr("Listed 1 audio input devices"));
}

TEST_F(AudioDesktop, AnUnknownDeviceNameFallsBackToTheDefault) {
    EXPECT_EQ(m_ipc->call("audio_get_selected_device").text, "null");
    EXPECT_EQ(m_ipc->call("audio_set_device", {{"name", "No Such Mic"}}).text, "null");
    EXPECT_TRUE(m_ipc->wait_for_stderr("Setting audio device: Some(\"No Such Mic\")"));
    EXPECT_TRUE(m_ipc->wait_for_stderr("Selected device 'No Such Mic' not found, falling back to default"));
    EXPECT_TRUE(log_count_reaches(k_rebuilt, 1));
    EXPECT_EQ(m_ipc->call("audio_get_selected_device").text, "\"No Such Mic\"");
    EXPECT_EQ(record({"tone:440:400"})["hadSpeech"], true);
    EXPECT_EQ(m_ipc->call("audio_set_device", json::object()).text, "null");
    EXPECT_TRUE(m_ipc->wait_for_stderr("Setting audio device: None"));
    EXPECT_TRUE(log_count_reaches(k_rebuilt, 2));
}

TEST_F(AudioDesktop, InputDeviceChangesRebuildAndOtherNoticesDoNot) {
    // A source coming: a rebuild. A null sink (a sink and its monitor): a notice, no rebuild.
    const auto source = load_module("module-null-source source_name=voxlane_extra rate=44100");
    ASSERT_TRUE(log_count_reaches(k_rebuilt, 1));
    load_module("module-null-sink sink_name=voxlane_extra_out");
    ASSERT_TRUE(log_count_reaches(k_kept, 1));
    // A volume change and our own recording are property changes: no notice at all.
    const auto notices = count(log(), k_notice);
    ASSERT_EQ(run("pactl set-source-volume voxlane_mic 50%"), "");
    record({"tone:440:400"});
    ASSERT_EQ(run("pactl set-source-volume voxlane_mic 100%"), "");
    EXPECT_EQ(count(log(), k_notice), notices);
    EXPECT_EQ(count(log(), k_rebuilt), 1u);
    // A new default input: a rebuild on it.
    ASSERT_EQ(run("pactl set-default-source voxlane_extra"), "");
    ASSERT_TRUE(log_count_reaches(k_rebuilt, 2));
    EXPECT_TRUE(log_count_reaches("[AUDIO] build_stream: device=Null Input", 1));
    // The source going: a rebuild back on the microphone.
    ASSERT_EQ(run("pactl set-default-source voxlane_mic"), "");
    ASSERT_TRUE(log_count_reaches(k_rebuilt, 3));
    run("pactl unload-module " + source);
    m_modules.erase(m_modules.begin());
    ASSERT_TRUE(log_count_reaches(k_rebuilt, 4));
    EXPECT_EQ(count(log(), "build failed"), 0u);
}

TEST_F(AudioDesktop, SwitchingMidRecordingKeepsThatRecordingWhole) {
    start_recording();
    Fed fed = mic_feed({"tone:440:600"}, 0, 0);
    load_module("module-null-source source_name=voxlane_extra rate=44100");
    ASSERT_EQ(run("pactl set-default-source voxlane_extra"), "");
    ASSERT_TRUE(m_ipc->wait_for_stderr("recording in progress, rebuild deferred until it stops"));
    const Fed more = mic_feed({"tone:440:600"}, 0, 0);
    const double heard_ms = static_cast<double>(fed.bytes - fed.dropped + more.bytes - more.dropped) / 96.0;
    ASSERT_TRUE(eventually([&] {
        pump();
        return events("native-audio-chunk").size() >= 6;
    }));
    auto first = m_ipc->call("audio_stop_recording").value();
    // The feeder's pipe may still hold up to 8 KiB (about 85 ms) of an earlier test's audio, which the
    // source hands over when a recording starts: allow that much more, but not a cut recording nor
    // the new source's audio carried into it (which added about 190 ms when the stream could move).
    const double duration_ms = first["durationMs"].get<double>();
    EXPECT_GE(duration_ms, heard_ms - 20.0);
    EXPECT_LE(duration_ms, heard_ms + 90.0);
    EXPECT_NEAR(heard_ms, 1200.0, 20.0);
    EXPECT_EQ(first["hadSpeech"], true);
    ASSERT_TRUE(log_count_reaches(k_rebuilt, 1));
    EXPECT_EQ(count(log(), "source_rate=48000Hz"), 1u);

    // The next recording comes from the new source at its rate (the null source plays silence).
    start_recording();
    ASSERT_TRUE(eventually([&] {
        pump();
        return events("native-audio-chunk").size() >= 8;
    }));
    auto second = m_ipc->call("audio_stop_recording").value();
    EXPECT_EQ(second["hadSpeech"], false);
    // The reply can overtake the rebuild's log line on its way through stderr.
    EXPECT_TRUE(log_count_reaches("source_rate=44100Hz", 1));
    EXPECT_EQ(count(log(), "source_rate=44100Hz"), 1u);
    EXPECT_TRUE(m_ipc->wait_for_stderr("[AUDIO] chunker: Start (sample_rate=44100, chunk_threshold=8820)"));
}

}  // namespace
