// Feedback sounds and the microphone probes on the test desktop's PulseAudio, through voxlane-ipc:
// what the program plays is recorded with parec from the null sink's monitor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/child_process.h"
#include "tools/ipc_client.h"
#include "tools/pactl_helpers.h"
#include "tools/rig.h"

namespace {

using voxlane::testing::ChildProcess;
using voxlane::testing::IpcClient;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

using voxlane::testing::count;
using voxlane::testing::eventually;
using voxlane::testing::run;

constexpr int k_rate = 48000;

// parec on the null sink's monitor, mono 16-bit at 48 kHz, into a file.
class Monitor {
  public:
    explicit Monitor(const fs::path& file)
        : m_file(file),
          m_process({"sh", "-c",
                     "exec parec -d voxlane_null.monitor --format=s16le --rate=48000 --channels=1 --raw "
                     "--latency-msec=20 > '" + file.string() + "'"}) {}
    std::vector<std::int16_t> samples() const {
        std::ifstream in(m_file, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::int16_t> out(bytes.size() / 2);
        std::memcpy(out.data(), bytes.data(), out.size() * 2);
        return out;
    }
    // Seconds between the first and the last sample above the noise floor; 0 for silence.
    double heard_seconds() const {
        const auto s = samples();
        std::size_t first = s.size(), last = 0;
        for (std::size_t i = 0; i < s.size(); ++i)
            if (std::abs(s[i]) > 30) {
                first = std::min(first, i);
                last = i;
            }
        return first >= s.size() ? 0.0 : static_cast<double>(last - first) / k_rate;
    }
    double recorded_seconds() const { return static_cast<double>(samples().size()) / k_rate; }
    // Waits until `seconds` were recorded after the last sound heard.
    bool quiet_for(double seconds) {
        return eventually([&] {
            const auto s = samples();
            std::size_t last = 0;
            for (std::size_t i = 0; i < s.size(); ++i)
                if (std::abs(s[i]) > 30) last = i;
            return static_cast<double>(s.size() - last) / k_rate >= seconds && s.size() > k_rate / 2;
        });
    }

  private:
    fs::path m_file;
    ChildProcess m_process;
};

std::size_t our_playback_streams() {
    return count(run("pactl list sink-inputs"), "application.name = \"Voxlane feedback\"");
}

class FeedbackDesktop : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("voxlane-feedback-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "config");
    }
    void TearDown() override {
        m_ipc.reset();
        fs::remove_all(m_dir);
    }
    void start(IpcClient::Env extra = {}) {
        IpcClient::Env env{{"XDG_DATA_HOME", (m_dir / "data").string()},
                           {"XDG_CONFIG_HOME", (m_dir / "config").string()},
                           {"HOME", m_dir.string()},
                           {"VOXLANE_LOG", "debug"}};
        for (auto& kv : extra) env.push_back(kv);
        m_ipc = std::make_unique<IpcClient>(env);
    }
    void start_with_player() {
        start();
        ASSERT_TRUE(m_ipc->wait_for_stderr("[Init] Audio feedback playback initialized"));
    }
    std::string log() const { return m_ipc->stderr_text(); }
    // Plays and records one sound until the monitor has been quiet for a while.
    double heard(const std::string& name) {
        Monitor monitor(m_dir / (name + ".raw"));
        EXPECT_TRUE(eventually([&] { return monitor.recorded_seconds() > 0.1; }));
        EXPECT_EQ(m_ipc->call("audio_feedback_play", {{"sound", name}}).text, "null");
        EXPECT_TRUE(eventually([&] { return monitor.heard_seconds() > 0; }));
        EXPECT_TRUE(monitor.quiet_for(0.5));
        return monitor.heard_seconds();
    }

    fs::path m_dir;
    std::unique_ptr<IpcClient> m_ipc;
};

TEST_F(FeedbackDesktop, StartUpDecodesTheFiveSoundsAndEachIsHeardForAboutItsLength) {
    start_with_player();
    for (const char* line :
         {"[AudioPlayback] Initializing audio playback system...", "[AudioPlayback] Decoded Start: 44100Hz, 2ch, 15904 samples",
          "[AudioPlayback] Decoded Stop: 44100Hz, 2ch, 19326 samples", "[AudioPlayback] Decoded Error: 48000Hz, 2ch, 91430 samples",
          "[AudioPlayback] Decoded Success: 48000Hz, 2ch, 142080 samples",
          "[AudioPlayback] Decoded Notification: 48000Hz, 2ch, 211200 samples",
          "[AudioPlayback] Initialized with 5 sounds, volume=0.5"})
        EXPECT_EQ(count(log(), line), 1u) << line;

    struct Case {
        const char* name;
        const char* display;
        double seconds;
    };
    const Case cases[] = {{"start", "Start", 0.18}, {"stop", "Stop", 0.22}, {"error", "Error", 0.95},
                          {"success", "Success", 1.48}, {"notification", "Notification", 2.2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double seconds = heard(c.name);
        // The tones fade out, so the last few per cent fall under the noise floor; an underrun on a
        // loaded machine can add a gap.
        EXPECT_GT(seconds, c.seconds * 0.6);
        EXPECT_LT(seconds, c.seconds + 0.4);
        EXPECT_EQ(count(log(), std::string("[AudioPlayback] Playing ") + c.display + " (volume=0.5)"), 1u);
    }
    // Every stream freed itself after draining.
    EXPECT_TRUE(eventually([] { return our_playback_streams() == 0; }));
    // The microphone is a source: nothing played may be recorded from it.
    EXPECT_EQ(count(run("pactl list source-outputs"), "Voxlane feedback"), 0u);
}

TEST_F(FeedbackDesktop, PlaysOverlapAndAVolumeChangeLeavesARunningPlayAlone) {
    start_with_player();
    Monitor monitor(m_dir / "overlap.raw");
    ASSERT_TRUE(eventually([&] { return monitor.recorded_seconds() > 0.1; }));
    ASSERT_EQ(m_ipc->call("audio_feedback_set_volume", {{"volume", 1}}).text, "null");
    ASSERT_EQ(m_ipc->call("audio_feedback_play", {{"sound", "notification"}}).text, "null");
    ASSERT_EQ(m_ipc->call("audio_feedback_play", {{"sound", "notification"}}).text, "null");
    // Both streams exist at once, each on the null sink.
    EXPECT_TRUE(eventually([] { return our_playback_streams() == 2; }));
    ASSERT_EQ(m_ipc->call("audio_feedback_set_volume", {{"volume", 0}}).text, "null");
    EXPECT_TRUE(monitor.quiet_for(0.5));
    // A play the change had stopped would be heard for a few milliseconds; a loaded machine's
    // underruns and fades can take some of the 2.2 s from the monitor's view.
    EXPECT_GT(monitor.heard_seconds(), 0.8);
    EXPECT_TRUE(eventually([] { return our_playback_streams() == 0; }));
}

TEST_F(FeedbackDesktop, SilencedPlaysWriteNothing) {
    start_with_player();
    struct Case {
        const char* what;
        json setting_command;
        json setting_args;
    };
    const Case cases[] = {
        {"sounds off", "audio_feedback_set_enabled", {{"enabled", false}}},
        {"volume 0", "audio_feedback_set_volume", {{"volume", 0}}},
        {"volume below 0", "audio_feedback_set_volume", {{"volume", -3}}},
    };
    std::size_t starts = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Monitor monitor(m_dir / (std::string(c.what) + ".raw"));
        ASSERT_TRUE(eventually([&] { return monitor.recorded_seconds() > 0.1; }));
        ASSERT_EQ(m_ipc->call(c.setting_command, c.setting_args).text, "null");
        ASSERT_EQ(m_ipc->call("audio_feedback_play", {{"sound", "notification"}}).text, "null");
        // Back on, a short sound: the monitor hears it alone, not the long one before it.
        ASSERT_EQ(m_ipc->call("audio_feedback_set_enabled", {{"enabled", true}}).text, "null");
        ASSERT_EQ(m_ipc->call("audio_feedback_set_volume", {{"volume", 0.5}}).text, "null");
        ASSERT_EQ(m_ipc->call("audio_feedback_play", {{"sound", "start"}}).text, "null");
        ++starts;
        ASSERT_TRUE(eventually([&] { return monitor.heard_seconds() > 0; }));
        EXPECT_TRUE(monitor.quiet_for(0.5));
        // The start sound lasts 0.18 s, the notification 2.2 s; a loaded machine can stretch the
        // short one by an underrun or two, never near the long one's length.
        EXPECT_LT(monitor.heard_seconds(), 1.0);
        // Log records can reach the pipe a little after the reply on a loaded machine.
        EXPECT_TRUE(eventually([&] { return count(log(), "[AudioPlayback] Playing Start") == starts; }));
    }
    EXPECT_EQ(count(log(), "[AudioPlayback] Playing "), starts);
}

TEST_F(FeedbackDesktop, SoundCommandsReadTheirArgumentsAndLogTheirValues) {
    start_with_player();
    struct Case {
        const char* command;
        json args;
        std::string reply;  // "null" or the error text
        std::string line;   // a log line it writes, or ""
    };
    const std::vector<Case> cases = {
        {"audio_feedback_play", {{"sound", "start"}}, "null", "[AudioPlayback] Playing Start (volume=0.5)"},
        {"audio_feedback_play", {{"sound", "Start"}}, "Unknown sound type: Start", ""},
        {"audio_feedback_play", {{"sound", "beep"}}, "Unknown sound type: beep", ""},
        {"audio_feedback_play", {{"sound", ""}}, "Unknown sound type: ", ""},
        {"audio_feedback_set_volume", {{"volume", 1.7}}, "null", "[AudioPlayback] Volume set to 1"},
        {"audio_feedback_set_volume", {{"volume", -3}}, "null", "[AudioPlayback] Volume set to 0"},
        {"audio_feedback_set_volume", {{"volume", 0.25}}, "null", "[AudioPlayback] Volume set to 0.25"},
        {"audio_feedback_set_enabled", {{"enabled", false}}, "null", "[AudioPlayback] Enabled set to false"},
        {"audio_feedback_set_enabled", {{"enabled", true}}, "null", "[AudioPlayback] Enabled set to true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + (" " + c.args.dump()));
        const auto before = c.line.empty() ? 0 : count(log(), c.line);
        const auto reply = m_ipc->call(c.command, c.args);
        EXPECT_EQ(reply.ok() ? *reply.text : reply.err.value_or(""), c.reply);
        if (!c.line.empty()) {
            EXPECT_TRUE(eventually([&] { return count(log(), c.line) == before + 1; }));
        }
    }
    // Bad arguments fail and change nothing: the volume is still the 0.25 set above.
    struct Bad {
        const char* command;
        json args;
        const char* key;
    };
    const Bad bad[] = {{"audio_feedback_play", json::object(), "sound"},
                       {"audio_feedback_play", {{"sound", 3}}, "sound"},
                       {"audio_feedback_set_volume", {{"volume", "0.5"}}, "volume"},
                       {"audio_feedback_set_volume", json::object(), "volume"},
                       {"audio_feedback_set_enabled", {{"enabled", "yes"}}, "enabled"}};
    for (const auto& b : bad) {
        SCOPED_TRACE(b.command + (" " + b.args.dump()));
        const auto reply = m_ipc->call(b.command, b.args);
        ASSERT_FALSE(reply.ok());
        EXPECT_EQ(reply.err->rfind(std::string("invalid args `") + b.key + "` for command `" + b.command + "`", 0), 0u)
            << *reply.err;
    }
    ASSERT_EQ(m_ipc->call("audio_feedback_play", {{"sound", "stop"}}).text, "null");
    EXPECT_TRUE(eventually([&] { return count(log(), "[AudioPlayback] Playing Stop (volume=0.25)") == 1; }));
}

TEST_F(FeedbackDesktop, WithoutASoundServerTheCommandsAnswerTheUnmanagedStateError) {
    start({{"PULSE_SERVER", "unix:" + (m_dir / "no-server").string()}});
    ASSERT_TRUE(m_ipc->wait_for_stderr(
        "[Init] Failed to initialize audio feedback playback: Failed to open audio output device: "));
    // Each command reads its own argument first, then finds no player.
    struct Case {
        const char* command;
        json args;
    };
    const Case cases[] = {{"audio_feedback_play", {{"sound", "start"}}},
                          {"audio_feedback_set_volume", {{"volume", 0.5}}},
                          {"audio_feedback_set_enabled", {{"enabled", true}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const auto reply = m_ipc->call(c.command, c.args);
        ASSERT_FALSE(reply.ok());
        EXPECT_EQ(reply.err->rfind(std::string("state not managed for field `state` on command `") + c.command + "`", 0), 0u)
            << *reply.err;
    }
    const auto missing = m_ipc->call("audio_feedback_set_volume", json::object());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.err->rfind("invalid args `volume` for command `audio_feedback_set_volume`", 0), 0u) << *missing.err;
}

TEST_F(FeedbackDesktop, TheProbesSeeTheMicrophoneAndNothingOnceItIsGone) {
    start();
    ASSERT_TRUE(m_ipc->wait_for_stderr("[AUDIO] Warmup: stream built and paused"));
    const std::string granted = R"({"accessibility_granted":true,"microphone_granted":true})";
    const std::string refused = R"({"accessibility_granted":true,"microphone_granted":false})";
    EXPECT_EQ(m_ipc->call("check_permissions").text, granted);
    EXPECT_EQ(m_ipc->call("request_permissions").text, granted);

    // The request's own stream shows among the source outputs and goes again, while a recording
    // running meanwhile keeps its blocks coming.
    voxlane::testing::MicFeed mic;  // silence between items: blocks flow while a recording runs
    // The level events read so far; a call reads those written before its reply.
    const auto levels_read = [&] {
        std::size_t n = 0;
        for (const auto& e : m_ipc->events()) n += e.name == "native-audio-level";
        return n;
    };
    const auto levels = [&] {
        (void)m_ipc->call("audio_is_recording");
        return levels_read();
    };
    ASSERT_EQ(m_ipc->call("audio_start_recording").text, "null");
    ASSERT_TRUE(eventually([&] { return levels() > 0; }));
    const auto outputs_before = count(run("pactl list short source-outputs"), "\n") + 1;
    std::atomic<bool> seen{false};
    std::thread watcher([&] {
        seen = eventually([] { return count(run("pactl list source-outputs"), "Voxlane microphone check") == 1; }, 10s);
    });
    const auto levels_before_request = levels();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(m_ipc->call("request_microphone_permission").text, "true");
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 500ms);
    // A level event per 50 ms of audio: the recording went on while the probe's stream was open.
    EXPECT_GE(levels_read(), levels_before_request + 5);
    watcher.join();
    EXPECT_TRUE(seen);
    const auto levels_after_request = levels();
    EXPECT_TRUE(eventually([&] { return levels() > levels_after_request + 3; }));
    EXPECT_TRUE(eventually([] { return count(run("pactl list source-outputs"), "Voxlane microphone check") == 0; }));
    EXPECT_EQ(count(run("pactl list short source-outputs"), "\n") + 1, outputs_before);
    ASSERT_TRUE(m_ipc->call("audio_stop_recording").ok());

    const auto module = run("pactl list short modules | awk '/module-pipe-source/ && /voxlane_mic/ {print $1}'");
    ASSERT_FALSE(module.empty());
    ASSERT_EQ(run("pactl unload-module " + module), "");
    struct Case {
        const char* command;
        std::string reply;
    };
    const Case cases[] = {{"check_permissions", refused}, {"request_permissions", refused}, {"request_microphone_permission", "false"}};
    // Nothing said so while the microphone was there; each probe since says it once. The reply can
    // overtake the log line on its way through stderr, so a count read at a call can be short.
    ASSERT_EQ(count(log(), "No default audio input device found"), 0u);
    std::size_t probes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(m_ipc->call(c.command).text, c.reply);
        ++probes;
        EXPECT_TRUE(eventually([&] { return count(log(), "No default audio input device found") >= probes; }));
    }
    const char* fifo = std::getenv("VOXLANE_TEST_MIC_FIFO");
    ASSERT_NE(fifo, nullptr);
    run(std::string("pactl load-module module-pipe-source source_name=voxlane_mic file=") + fifo +
        " format=s16le rate=48000 channels=1");
    run("pactl set-default-source voxlane_mic");
    EXPECT_TRUE(eventually([&] { return m_ipc->call("check_permissions").text == granted; }));
}

}  // namespace
