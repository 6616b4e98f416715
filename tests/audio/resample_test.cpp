// The finished recording: resampling to 16 kHz, conversion, duration and the logs around them.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "audio/recording_result.h"
#include "fakes/fake_clock.h"
#include "fakes/log_capture.h"

namespace voxlane::audio {
namespace {

// Feeds known samples through the resampler and through the step that turns a capture into a
// finished recording. The ramp rises from -0.5 in steps of 0.001 and restarts every 1000 samples,
// so a wrongly chosen source position shows up as a wrong value. The result tests fill the shared
// capture state by hand, build the recording and compare its duration, byte count and logs.
std::vector<float> ramp(std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i % 1000) / 1000.0f - 0.5f;
    return v;
}

TEST(Resample, LinearInterpolationToSixteenKilohertz) {
    const auto source48 = ramp(48000);
    const auto out48 = resample_to_16k(source48, 48000);
    ASSERT_EQ(out48.size(), 16000u);
    // At a ratio of 48000 / 16000 = 3, output i falls exactly on source sample 3 * i, so nothing
    // is blended and exact equality holds.
    for (std::size_t i = 0; i < out48.size(); i += 997) EXPECT_EQ(out48[i], source48[3 * i]) << i;

    const std::vector<float> source44 = {0.1f, -0.2f, 0.3f, 0.7f};
    const auto out44 = resample_to_16k(source44, 44100);
    ASSERT_EQ(out44.size(), 2u);
    EXPECT_EQ(out44[0], 0.1f);
    // The ratio is 2.75625, so output 1 lies between samples 2 and 3: 0.3 * 0.24375 + 0.7 *
    // 0.75625 = 0.6025. Four samples cover 1.45 outputs, and the count is rounded up to 2.
    EXPECT_FLOAT_EQ(out44[1], static_cast<float>(0.3 * (1 - 0.75625) + 0.7 * 0.75625));

    // A single sample has no right neighbour to blend with and comes out unchanged.
    EXPECT_EQ(resample_to_16k(std::vector<float>{0.25f}, 48000), std::vector<float>{0.25f});
    const auto copy = ramp(15);
    EXPECT_EQ(resample_to_16k(copy, 16000), copy);
}

struct ResultCase {
    std::uint32_t rate;
    std::size_t samples;
    std::uint64_t duration_ms;
    std::size_t bytes;
};

TEST(Resample, ResultDurationAndBytesFollowTheSixteenKilohertzCount) {
    // Durations are whole milliseconds, rounded down, and each output sample takes two bytes: 15
    // samples are 0.94 ms and give 0, while 16 give 1.
    const std::vector<ResultCase> cases = {
        {16000, 15, 0, 30}, {16000, 16, 1, 32}, {48000, 48000, 1000, 32000}, {44100, 44100, 1000, 32000},
        {48000, 1, 0, 2},
    };
    test::FakeClock clock;
    for (const auto& c : cases) {
        CaptureShared shared;
        shared.recording_buffer->value = {std::vector<float>(c.samples, 0.25f), c.rate};
        shared.had_speech->store(true);
        auto result = build_recording_result(shared, clock);
        ASSERT_TRUE(result) << c.rate;
        EXPECT_EQ(result->duration_ms, c.duration_ms) << c.rate << " " << c.samples;
        EXPECT_EQ(result->audio_data.size(), c.bytes) << c.rate << " " << c.samples;
        EXPECT_EQ(result->sample_rate, 16000u);
        EXPECT_EQ(result->channels, 1u);
        EXPECT_TRUE(result->had_speech);
        // The buffer stays for whoever reads it next; the next start empties it.
        EXPECT_EQ(shared.recording_buffer->value.samples.size(), c.samples);
    }
}

TEST(Resample, SilenceWarnsAndAnEmptyBufferLogsNothing) {
    test::LogCapture logs;
    test::FakeClock clock;
    CaptureShared shared;
    shared.device_name->value = "Desk mic";
    auto empty = build_recording_result(shared, clock);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->audio_data.empty());
    EXPECT_EQ(empty->duration_ms, 0u);
    EXPECT_FALSE(empty->had_speech);
    // The silence warning is skipped too, although had_speech is false here.
    EXPECT_TRUE(logs.records().empty());

    shared.recording_buffer->value = {std::vector<float>(4800, 0.0f), 48000};
    // The peak is set apart from the all-zero samples, so the logged 0.000050 shows that the
    // stored value is reported, not one measured from the buffer.
    shared.peak_rms->value = 0.00005f;
    ASSERT_TRUE(build_recording_result(shared, clock));
    // The line is matched in two pieces around the elapsed time, which is left unchecked.
    EXPECT_TRUE(logs.any_contains("[LATENCY] stop(): resample took "));
    EXPECT_TRUE(logs.any_contains("ms (4800 \u2192 1600 samples)"));
    EXPECT_EQ(logs.with_message("[DIAG] Recording stopped: duration=100ms, had_speech=false, peak_rms=0.000050, "
                                "device=Desk mic, samples=4800, source_rate=48000Hz")
                  .size(),
              1u);
    const auto warn = logs.with_message("[DIAG] No speech detected! peak_rms=0.000050 (threshold=0.0001). Device: Desk mic.");
    ASSERT_EQ(warn.size(), 1u);
    EXPECT_EQ(warn[0].level, spdlog::level::warn);
}

}  // namespace
}  // namespace voxlane::audio
