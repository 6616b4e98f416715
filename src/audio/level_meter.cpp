/*
 * Turns float samples into what the events carry: meter values, 16-bit PCM bytes and JSON text.
 * The functions keep no state between calls, so threads can use them at the same time on separate
 * data. The level path runs from RMS and peak through a shared curve to the level JSON; the chunk
 * path runs from samples through PCM bytes to the chunk JSON.
 */
#include "audio/level_meter.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace voxlane::audio {

namespace {
constexpr float k_level_floor = 0.0008f;
constexpr float k_level_gain = 150.0f;
constexpr float k_peak_gain = 0.5f;
constexpr float k_level_cutoff = 0.15f;

float meter_value(float value, float gain) {
    if (value <= k_level_floor) return 0.0f;
    float out = std::min(1.0f, std::sqrt(std::max(0.0f, (value - k_level_floor) * gain)));
    return out < k_level_cutoff ? 0.0f : out;
}
}  // namespace

float block_rms(std::span<const float> samples) {
    float sum = 0.0f;
    for (float s : samples) sum += s * s;
    // Dividing by at least 1 makes an empty block 0 instead of NaN.
    return std::sqrt(sum / static_cast<float>(std::max<std::size_t>(samples.size(), 1)));
}

AudioLevelPayload compute_level(std::span<const float> samples) {
    const float rms = block_rms(samples);
    float peak = 0.0f;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    // Speech is judged on the raw RMS, so the meter's gains and cutoff don't affect it.
    return {meter_value(rms, k_level_gain), meter_value(peak, k_level_gain * k_peak_gain), rms > k_speech_rms};
}

std::vector<float> downmix_to_mono(std::span<const float> samples, unsigned channels) {
    if (channels < 2) return {samples.begin(), samples.end()};
    // Rounds up so that an incomplete last frame still yields a sample. Its sum is divided by the
    // full channel count: five stereo samples give three outputs, the last being half the fifth
    // sample.
    std::vector<float> out((samples.size() + channels - 1) / channels);
    for (std::size_t i = 0; i < out.size(); ++i) {
        float sum = 0.0f;
        const std::size_t end = std::min(samples.size(), (i + 1) * channels);
        for (std::size_t j = i * channels; j < end; ++j) sum += samples[j];
        out[i] = sum / static_cast<float>(channels);
    }
    return out;
}

// Scales by 32767 on both sides and cuts toward zero: 0.5 becomes 16383 and -1.0 becomes -32767.
std::int16_t to_pcm16(float sample) {
    const float scaled = std::clamp(std::clamp(sample, -1.0f, 1.0f) * 32767.0f, -32768.0f, 32767.0f);
    return static_cast<std::int16_t>(std::trunc(scaled));
}

void append_pcm16(std::vector<std::uint8_t>& out, std::span<const float> samples) {
    out.reserve(out.size() + samples.size() * 2);
    for (float s : samples) {
        // The unsigned cast keeps the two's complement bits for the shifts; the low byte goes
        // first, so -2 is stored as FE FF.
        const auto v = static_cast<std::uint16_t>(to_pcm16(s));
        out.push_back(static_cast<std::uint8_t>(v & 0xff));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
}

void append_json_float(std::string& out, float value) {
    // JSON has no notation for NaN or infinity.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    out += text;
    // Keeps whole numbers recognisable as floats: 1 is written as 1.0, while text with an exponent
    // stays as it is.
    if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

std::string level_payload_json(const AudioLevelPayload& level) {
    std::string out = "{\"level\":";
    append_json_float(out, level.level);
    out += ",\"peak\":";
    append_json_float(out, level.peak);
    out += ",\"isSpeech\":";
    out += level.is_speech ? "true}" : "false}";
    return out;
}

std::string chunk_payload_json(const std::vector<std::uint8_t>& audio, std::uint32_t index) {
    std::string out;
    // Each byte takes at most three digits and a comma; 40 covers the fixed text and a ten-digit
    // index, so the string needn't grow again.
    out.reserve(audio.size() * 4 + 40);
    out += "{\"audioData\":[";
    char buffer[8];
    for (std::size_t i = 0; i < audio.size(); ++i) {
        if (i) out += ',';
        auto r = std::to_chars(buffer, buffer + sizeof buffer, audio[i]);
        out.append(buffer, r.ptr);
    }
    out += "],\"chunkIndex\":";
    out += std::to_string(index);
    out += '}';
    return out;
}

}  // namespace voxlane::audio
