// Decoding of RIFF/WAVE files with integer PCM at 16 or 24 bit into interleaved floats in -1..1.
// Chunks other than "fmt " and "data" are skipped (their odd sizes padded to even, as RIFF
// requires); anything else a caller could not play is refused with the cause.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace voxlane::audio {

struct DecodedWav {
    std::vector<float> samples;  // interleaved, frames × channels
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
};

// The decoded file, or the cause of the failure ("no data chunk", "not a RIFF file", ...).
[[nodiscard]] std::expected<DecodedWav, std::string> decode_wav(std::span<const unsigned char> bytes);

}  // namespace voxlane::audio
