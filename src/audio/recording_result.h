// The finished recording: 16 kHz mono 16-bit PCM, its duration and whether it held speech.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "audio/capture_shared.h"
#include "audio/clock.h"

namespace voxlane::audio {

inline constexpr std::uint32_t k_result_rate = 16000;

struct RecordingResult {
    std::vector<std::uint8_t> audio_data;
    std::uint64_t duration_ms = 0;
    std::uint32_t sample_rate = k_result_rate;
    std::uint16_t channels = 1;
    bool had_speech = false;
};

// Linear interpolation from `rate` to 16 kHz, in double precision; a 16 kHz source is copied.
[[nodiscard]] std::vector<float> resample_to_16k(std::span<const float> source, std::uint32_t rate);

// Converts the recording buffer (left as it is) into the result, with the [LATENCY] and [DIAG] logs;
// an empty buffer gives the empty result without logging.
[[nodiscard]] std::expected<RecordingResult, std::string> build_recording_result(const CaptureShared& shared,
                                                                                  Clock& clock);

}  // namespace voxlane::audio
