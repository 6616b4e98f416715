// Measuring blocks and writing them out: RMS, level, peak, speech flag, mono fold, PCM conversion and
// the payload texts the pages read.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/level_meter.h"

namespace voxlane::audio {
namespace {

std::vector<float> constant(float value, std::size_t n) { return std::vector<float>(n, value); }

TEST(LevelMeter, RmsIsTheRootOfTheMeanSquare) {
    // A true RMS: a constant block measures its own value whatever its length.
    EXPECT_FLOAT_EQ(block_rms(constant(0.5f, 480)), 0.5f);
    EXPECT_FLOAT_EQ(block_rms(constant(-0.25f, 7)), 0.25f);
    EXPECT_FLOAT_EQ(block_rms(std::vector<float>{3.0f, 4.0f}), std::sqrt(12.5f));
    EXPECT_EQ(block_rms({}), 0.0f);
}

TEST(LevelMeter, LevelPeakAndSpeechAtTheirLimits) {
    struct Case {
        std::vector<float> block;
        float level;
        float peak;
        bool speech;
    };
    const std::vector<Case> cases = {
        {constant(0.0008f, 100), 0.0f, 0.0f, true},
        {constant(0.0019f, 100), std::sqrt(0.165f), std::sqrt((0.0019f - 0.0008f) * 75.0f), true},
        // Above the floor but under 0.15 after the root: shown as silence.
        {constant(0.0009f, 100), 0.0f, 0.0f, true},
        {constant(0.00005f, 100), 0.0f, 0.0f, false},
        {constant(0.5f, 10), 1.0f, 1.0f, true},
        // One loud sample in silence: the peak sees it, the level barely does.
        {[] {
             auto b = constant(0.0f, 1000);
             b[10] = 0.01f;
             return b;
         }(),
         0.0f, std::sqrt((0.01f - 0.0008f) * 75.0f), true},
        {{}, 0.0f, 0.0f, false},
    };
    for (const auto& c : cases) {
        const auto got = compute_level(c.block);
        EXPECT_NEAR(got.level, c.level, 1e-5) << c.block.size();
        EXPECT_NEAR(got.peak, c.peak, 1e-5) << c.block.size();
        EXPECT_EQ(got.is_speech, c.speech) << c.block.size();
    }
}

TEST(LevelMeter, DownmixDividesEveryGroupByTheChannelCount) {
    const std::vector<float> stereo = {0.2f, 0.4f, -1.0f, 1.0f, 0.6f};
    const auto mono = downmix_to_mono(stereo, 2);
    ASSERT_EQ(mono.size(), 3u);
    EXPECT_FLOAT_EQ(mono[0], 0.3f);
    EXPECT_FLOAT_EQ(mono[1], 0.0f);
    EXPECT_FLOAT_EQ(mono[2], 0.3f);
    EXPECT_EQ(downmix_to_mono(stereo, 1), stereo);
    EXPECT_EQ(downmix_to_mono(std::vector<float>{0.3f, 0.3f, 0.3f, 0.9f}, 4), std::vector<float>{0.45f});
}

TEST(LevelMeter, PcmConversionClampsAndTruncates) {
    const std::vector<std::pair<float, std::int16_t>> cases = {
        {1.5f, 32767}, {-1.5f, -32767}, {1.0f, 32767}, {-1.0f, -32767},
        {0.99999f, 32766}, {0.0f, 0}, {-0.5f, -16383}, {0.5f, 16383},
    };
    for (auto [in, out] : cases) EXPECT_EQ(to_pcm16(in), out) << in;
    std::vector<std::uint8_t> bytes;
    append_pcm16(bytes, std::vector<float>{-1.0f, 0.5f});
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x01, 0x80, 0xff, 0x3f}));
}

TEST(LevelMeter, PayloadsKeepTheirKeyOrder) {
    EXPECT_EQ(level_payload_json({std::sqrt(0.165f), 0.0f, true}),
              R"({"level":0.40620193,"peak":0.0,"isSpeech":true})");
    EXPECT_EQ(chunk_payload_json({1, 128, 255}, 7), R"({"audioData":[1,128,255],"chunkIndex":7})");
}

}  // namespace
}  // namespace voxlane::audio
