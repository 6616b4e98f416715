// AudioCaptureManager with its real audio and chunker threads over the scripted sound system and a
// fake clock: start and stop texts and states, the stop's wait for its acknowledgement, the reload
// rule, and rebuilds on device changes that never cut a running recording.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "audio/audio_capture.h"
#include "audio/reconnect_backoff.h"
#include "fakes/fake_capture_backend.h"
#include "fakes/fake_clock.h"
#include "fakes/log_capture.h"
#include "framework/app.h"
#include "support/eventually.h"

namespace voxlane::audio {
namespace {

using namespace std::chrono_literals;

bool eventually(const std::function<bool()>& condition) { return test::eventually(condition, 20s, 1ms); }

std::vector<float> tone(std::size_t frames, unsigned channels, float amplitude) {
    std::vector<float> out(frames * channels);
    for (std::size_t i = 0; i < frames; ++i)
        for (unsigned c = 0; c < channels; ++c)
            out[i * channels + c] = amplitude * static_cast<float>(std::sin(static_cast<double>(i) * 0.05));
    return out;
}

class CaptureManagerFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        backend->add_device("mic-a", "Desk Mic", {48000, 2});
        backend->set_default("mic-a");
    }
    void TearDown() override {
        backend->open_gate();
        backend->hold_pauses(false);
        if (manager && manager->state() == RecordingState::Recording) (void)manager->stop();
    }

    void warm() {
        ASSERT_TRUE(manager->warmup(app));
        ASSERT_TRUE(eventually([&] { return backend->opens() == 1; }));
    }
    // Waits until the latest stream runs (the audio thread handled StartRecording).
    void wait_running() {
        ASSERT_TRUE(eventually([&] { return backend->opens() > 0 && backend->stream(backend->opens() - 1).running; }));
    }

    test::LogCapture logs;
    framework::App app;
    std::shared_ptr<test::FakeCaptureBackend> backend = std::make_shared<test::FakeCaptureBackend>();
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    std::unique_ptr<AudioCaptureManager> manager = std::make_unique<AudioCaptureManager>(backend, clock);
};

TEST_F(CaptureManagerFixture, StartAndStopAnswerByState) {
    EXPECT_EQ(manager->stop().error(), "Not recording");
    EXPECT_EQ(manager->start(app).error(), "Audio thread not warmed up");
    EXPECT_EQ(manager->state(), RecordingState::Idle);
    warm();
    ASSERT_TRUE(manager->start(app));
    EXPECT_EQ(manager->state(), RecordingState::Recording);
    EXPECT_EQ(manager->start(app).error(), "Already recording");
    wait_running();
    ASSERT_TRUE(manager->stop());
    EXPECT_EQ(manager->state(), RecordingState::Idle);
    EXPECT_EQ(manager->stop().error(), "Not recording");
    EXPECT_EQ(logs.with_message("[AUDIO] warmup: dispatched Warmup; audio + chunker threads running").size(), 1u);
    EXPECT_TRUE(manager->warmup(app));
    EXPECT_EQ(logs.with_message("[AUDIO] warmup: already warmed up, skipping").size(), 1u);
    EXPECT_EQ(backend->opens(), 1u);
}

TEST_F(CaptureManagerFixture, RecordingFoldsResamplesAndFlagsSpeech) {
    warm();
    // Blocks while paused are not part of any recording.
    EXPECT_FALSE(backend->push(tone(480, 2, 0.5f)));
    struct Case {
        float amplitude;
        std::size_t blocks;
        bool speech;
    };
    for (const Case c : {Case{0.3f, 50, true}, Case{0.0f, 30, false}}) {
        ASSERT_TRUE(manager->start(app));
        wait_running();
        for (std::size_t i = 0; i < c.blocks; ++i) ASSERT_TRUE(backend->push(tone(480, 2, c.amplitude)));
        auto result = manager->stop();
        ASSERT_TRUE(result);
        // 480 frames at 48 kHz are 160 samples at 16 kHz, 10 ms each.
        EXPECT_EQ(result->duration_ms, c.blocks * 10);
        EXPECT_EQ(result->audio_data.size(), c.blocks * 160 * 2);
        EXPECT_EQ(result->had_speech, c.speech);
        EXPECT_EQ(manager->timing().audio_device_name, "Desk Mic");
    }
    EXPECT_TRUE(logs.any_contains("[DIAG] No speech detected!"));
    EXPECT_EQ(backend->stream(0).resumes, 2);
}

TEST_F(CaptureManagerFixture, StopWaitsForTheAudioThreadAtMostHalfASecond) {
    struct Case {
        const char* name;
        bool hold_warmup;  // the audio thread is still building the stream when the stop comes
        bool clock_runs;   // the 500 ms pass while the stop waits
        bool warns;
    };
    for (const Case c : {Case{"own ack", false, false, false}, Case{"earlier ack", true, false, false},
                         Case{"time-out", true, true, true}}) {
        SCOPED_TRACE(c.name);
        logs.clear();
        backend = std::make_shared<test::FakeCaptureBackend>();
        SetUp();
        manager = std::make_unique<AudioCaptureManager>(backend, clock);
        clock->set_waits_expire(c.clock_runs);
        if (c.hold_warmup) backend->close_gate();
        ASSERT_TRUE(manager->warmup(app));
        ASSERT_TRUE(manager->start(app));
        if (c.hold_warmup) {
            ASSERT_TRUE(eventually([&] { return backend->waiting_at_gate(); }));
            // The gate opens once the stop waits; for the time-out case only after it gave up.
            std::thread opener([&] {
                if (!c.clock_runs) {
                    (void)eventually([&] { return manager->state() == RecordingState::Stopping; });
                    std::this_thread::sleep_for(20ms);
                    backend->open_gate();
                }
            });
            auto result = manager->stop();
            opener.join();
            ASSERT_TRUE(result);
            EXPECT_EQ(result->duration_ms, 0u);
            backend->open_gate();
        } else {
            wait_running();
            ASSERT_TRUE(backend->push(tone(4800, 2, 0.2f)));
            auto result = manager->stop();
            ASSERT_TRUE(result);
            EXPECT_EQ(result->duration_ms, 100u);
            EXPECT_FALSE(backend->stream(0).running);
        }
        EXPECT_EQ(logs.with_message("[AUDIO] stop: timed out waiting for StopRecording ack (500ms)").size(),
                  c.warns ? 1u : 0u);
        EXPECT_EQ(manager->state(), RecordingState::Idle);
        manager.reset();
        clock->set_waits_expire(false);
    }
}

TEST_F(CaptureManagerFixture, AStopQueuedBehindADeviceNoticeAndALostStreamWaitsForItsOwnTurn) {
    warm();
    // The start finds the stream broken and builds a new one; the build is held, so that what comes
    // next queues up behind it.
    backend->break_silently();
    backend->close_gate();
    ASSERT_TRUE(manager->start(app));
    ASSERT_TRUE(eventually([&] { return backend->waiting_at_gate(); }));
    manager->notify_device_changed();
    backend->report_error(0, "Connection terminated");
    backend->hold_pauses(true);

    std::atomic<bool> returned_early{false};
    std::thread audio_side([&] {
        // The stop has sent its command once it waits; then the held build goes on.
        (void)eventually([&] { return clock->waits_begun() > 0; });
        backend->open_gate();
        if (!eventually([&] { return backend->waiting_to_pause(); })) return;
        // The audio thread is inside the stop's pause: the stop must still be waiting for it. A stop
        // that returned on an earlier command's acknowledgement has gone on within this bound.
        returned_early = test::eventually([&] { return manager->state() != RecordingState::Stopping; }, 1s, 1ms);
        backend->hold_pauses(false);
    });
    auto result = manager->stop();
    audio_side.join();
    ASSERT_TRUE(result);
    EXPECT_FALSE(returned_early) << "the stop returned before the audio thread had stopped the recording";
    EXPECT_EQ(backend->stream(1).pauses, 2) << "the new stream's recording was not paused by the stop";
    EXPECT_EQ(logs.with_message("[AUDIO] stop: timed out waiting for StopRecording ack (500ms)").size(), 0u);
}

TEST(ReloadRule, FiresOnlyPastItsStrictLimits) {
    struct Case {
        std::uint64_t since_rebuild;
        std::uint64_t recording;
        std::uint64_t worklet;
        std::uint64_t media;
        bool fire;
        bool periodic;
    };
    const std::vector<Case> cases = {
        {300'000, 3001, 0, 0, false, false}, {300'001, 3001, 0, 0, true, true},
        {300'001, 3000, 0, 0, false, false}, {300'001, 3000, 600, 401, true, false},
        {10, 500, 500, 500, false, false},   {10, 500, 400, 700, true, false},
        {0, 100'000, 1001, 0, true, false},
    };
    const std::uint64_t last = 1'000'000;
    for (const auto& c : cases) {
        AudioTimingInfo t;
        t.recording_time_ms = c.recording;
        t.worklet_setup_ms = c.worklet;
        t.media_stream_setup_ms = c.media;
        const auto d = reload_decision(last + c.since_rebuild, last, t);
        EXPECT_EQ(d.fire, c.fire) << c.since_rebuild << "/" << c.recording << "/" << c.worklet << "+" << c.media;
        EXPECT_EQ(d.periodic, c.periodic) << c.since_rebuild << "/" << c.recording;
        EXPECT_EQ(d.slow_setup_ms, c.worklet + c.media);
    }
    // A clock that went back never counts as time passed.
    EXPECT_FALSE(reload_decision(0, last, AudioTimingInfo{.recording_time_ms = 5000}).periodic);
}

TEST_F(CaptureManagerFixture, LongRecordingLongAfterTheLastRebuildRebuildsOnce) {
    warm();
    clock->advance(300'001ms);
    ASSERT_TRUE(manager->start(app));
    wait_running();
    clock->advance(3001ms);
    ASSERT_TRUE(manager->stop());
    ASSERT_TRUE(eventually([&] { return backend->opens() == 2; }));
    EXPECT_EQ(logs.with_message("[AUDIO] condReloadAudioCxOnStop firing (periodic=true, slow_setup_ms=0)").size(),
              1u);
    ASSERT_TRUE(manager->start(app));
    wait_running();
    clock->advance(3001ms);
    ASSERT_TRUE(manager->stop());
    EXPECT_EQ(backend->opens(), 2u);
}

TEST_F(CaptureManagerFixture, DeviceChangesWaitForTheRecordingAndRebuildOnlyOnInputChanges) {
    warm();
    // A notice that changes no input device keeps the stream.
    manager->notify_device_changed();
    ASSERT_TRUE(eventually([&] { return logs.any_contains("input devices unchanged, keeping the stream"); }));
    EXPECT_EQ(backend->opens(), 1u);

    ASSERT_TRUE(manager->start(app));
    wait_running();
    ASSERT_TRUE(backend->push(tone(4800, 2, 0.2f)));
    // A new default microphone of another rate, plugged in mid-recording, and the user's choice.
    backend->add_device("mic-b", "Headset", {44100, 1});
    backend->set_default("mic-b");
    manager->notify_device_changed();
    manager->set_selected_device(std::string("Headset"));
    ASSERT_TRUE(eventually([&] { return logs.any_contains("DeviceChanged: recording in progress"); }));
    ASSERT_TRUE(backend->push(tone(4800, 2, 0.2f)));
    EXPECT_EQ(backend->opens(), 1u);
    auto result = manager->stop();
    ASSERT_TRUE(result);
    // Resampled at the rate of the stream that recorded it.
    EXPECT_EQ(result->duration_ms, 200u);
    ASSERT_TRUE(eventually([&] { return backend->opens() == 2; }));
    EXPECT_EQ(backend->stream(1).device_id, "mic-b");
    EXPECT_EQ(backend->stream(1).format.sample_rate, 44100u);

    // The next recording runs on the new device at its rate.
    ASSERT_TRUE(manager->start(app));
    wait_running();
    ASSERT_TRUE(backend->push(std::vector<float>(4410, 0.2f)));
    result = manager->stop();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->duration_ms, 100u);
    EXPECT_EQ(backend->opens(), 2u);
}

TEST_F(CaptureManagerFixture, AServerThatGoesAwayAndComesBackIsRejoinedWithoutARecording) {
    warm();
    // Waits jump to their deadlines: the back-off runs through in no real time.
    clock->set_waits_expire(true);
    backend->server_down();
    ASSERT_TRUE(eventually([&] { return logs.any_contains("next attempt in 5000ms"); }))
        << "the back-off does not reach its 5 s bound while the server is away";
    // The back-off goes on in no real time until the server is back, however long this thread waits
    // for a processor meanwhile: the bound counts from the server's return. An attempt that found it
    // away just before then waits once more, at most the 5 s bound.
    backend->server_up();
    const auto before = clock->elapsed();
    ASSERT_TRUE(eventually([&] { return backend->opens() == 2; })) << "the stream is not rebuilt when the server is back";
    EXPECT_LE(clock->elapsed() - before, 5000u);
    EXPECT_TRUE(logs.any_contains("[AUDIO] reconnect: capture stream rebuilt"));
    clock->set_waits_expire(false);

    // The first recording after the restart records.
    ASSERT_TRUE(manager->start(app));
    wait_running();
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(backend->push(tone(480, 2, 0.3f)));
    auto result = manager->stop();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->duration_ms, 100u) << "the first recording after the server came back is silent";
}

TEST_F(CaptureManagerFixture, ARecordingCutByTheLossKeepsWhatItCapturedAndTheNextOneRecords) {
    warm();
    ASSERT_TRUE(manager->start(app));
    wait_running();
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(backend->push(tone(480, 2, 0.3f)));
    backend->server_down();
    ASSERT_TRUE(eventually([&] { return logs.any_contains("StreamLost: recording in progress"); }));
    backend->server_up();
    auto result = manager->stop();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->duration_ms, 200u) << "the audio captured before the loss is lost";
    ASSERT_TRUE(eventually([&] { return backend->opens() == 2; }));
    ASSERT_TRUE(manager->start(app));
    wait_running();
    ASSERT_TRUE(backend->push(tone(480, 2, 0.3f)));
    result = manager->stop();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->duration_ms, 10u);
}

TEST_F(CaptureManagerFixture, AStreamLostUnnoticedIsRebuiltWhenTheRecordingStarts) {
    warm();
    // The server restarted without the stream hearing of it: the start itself finds out.
    backend->break_silently();
    ASSERT_TRUE(manager->start(app));
    wait_running();
    ASSERT_TRUE(backend->push(tone(480, 2, 0.3f)));
    auto result = manager->stop();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->duration_ms, 10u) << "the recording after an unnoticed loss is silent";
    EXPECT_EQ(backend->opens(), 2u);
}

TEST(ReconnectBackoff, EachFailureDoublesTheWaitUntilItHoldsAtItsCapAndASuccessStartsOver) {
    ReconnectBackoff backoff;
    std::vector<std::chrono::milliseconds> waits;
    for (int i = 0; i < 16; ++i) waits.push_back(backoff.next());
    // It grows, and once it has stopped growing it stays where it stopped.
    const auto cap = waits.back();
    ASSERT_GT(cap, waits.front());
    for (std::size_t i = 1; i < waits.size(); ++i) {
        if (waits[i - 1] == cap) EXPECT_EQ(waits[i], cap) << "attempt " << i;
        else EXPECT_EQ(waits[i], std::min(waits[i - 1] * 2, cap)) << "attempt " << i;
    }
    // A success in the middle of the growth starts it over.
    backoff.reset();
    EXPECT_EQ(backoff.next(), waits[0]);
    EXPECT_EQ(backoff.next(), waits[1]);
    backoff.reset();
    EXPECT_EQ(backoff.next(), waits[0]);
}

TEST_F(CaptureManagerFixture, AChosenDeviceThatIsMissingFallsBackToTheDefault) {
    manager->set_selected_device(std::string("Nowhere"));
    EXPECT_EQ(manager->selected_device(), "Nowhere");
    warm();
    EXPECT_EQ(logs.with_message("Selected device 'Nowhere' not found, falling back to default").size(), 1u);
    EXPECT_EQ(backend->stream(0).device_id, "mic-a");
    // Choosing the default again always rebuilds, even with nothing changed.
    manager->set_selected_device(std::nullopt);
    ASSERT_TRUE(eventually([&] { return backend->opens() == 2; }));
    EXPECT_EQ(manager->selected_device(), std::nullopt);
}

TEST_F(CaptureManagerFixture, NoInputDeviceStillRecordsAnEmptyResult) {
    backend->remove_device("mic-a");
    ASSERT_TRUE(manager->warmup(app));
    ASSERT_TRUE(eventually([&] { return logs.any_contains("[AUDIO] Warmup: build_stream failed: No input device available"); }));
    ASSERT_TRUE(manager->start(app));
    ASSERT_TRUE(eventually([&] { return logs.any_contains("[AUDIO] StartRecording: lazy build_stream failed: No input device available"); }));
    auto result = manager->stop();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->audio_data.empty());
}

}  // namespace
}  // namespace voxlane::audio
