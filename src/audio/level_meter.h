// Measuring sample blocks: RMS, the overlay's level and peak, the fold to mono and the conversion of
// float samples to 16-bit PCM bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace voxlane::audio {

// Blocks whose RMS is above this count as speech.
inline constexpr float k_speech_rms = 0.0001f;

// sqrt(sum of squares / max(n, 1)), summed in 32-bit float in sample order.
[[nodiscard]] float block_rms(std::span<const float> samples);

// The payload of `native-audio-level`.
struct AudioLevelPayload {
    float level = 0;
    float peak = 0;
    bool is_speech = false;
};

// The level, peak and speech flag of one block.
[[nodiscard]] AudioLevelPayload compute_level(std::span<const float> samples);

// ceil(n / channels) samples, each the sum of its group divided by the full channel count.
[[nodiscard]] std::vector<float> downmix_to_mono(std::span<const float> samples, unsigned channels);

// One sample as 16-bit PCM: clamped to -1..1, times 32767, truncated toward zero.
[[nodiscard]] std::int16_t to_pcm16(float sample);

// Appends the samples as 16-bit little-endian PCM bytes.
void append_pcm16(std::vector<std::uint8_t>& out, std::span<const float> samples);

// Event payload texts, keys in declaration order.
[[nodiscard]] std::string level_payload_json(const AudioLevelPayload& level);
[[nodiscard]] std::string chunk_payload_json(const std::vector<std::uint8_t>& audio, std::uint32_t index);
// A 32-bit float as JSON: shortest round-trip form, with ".0" on whole numbers.
void append_json_float(std::string& out, float value);

}  // namespace voxlane::audio
