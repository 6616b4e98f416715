/*
 * Turns the captured float samples into the finished PCM recording. The source is resampled first,
 * and both the packed bytes and the duration come from that resampled data. The speech flag is
 * copied into the result, while the peak level and device name go to the log alone. The shared
 * capture state is read under its own locks and left unchanged.
 */
#include "audio/recording_result.h"

#include <cmath>
#include <limits>

#include "audio/audio_log.h"
#include "audio/level_meter.h"

namespace voxlane::audio {

std::vector<float> resample_to_16k(std::span<const float> source, std::uint32_t rate) {
    if (rate == k_result_rate) return {source.begin(), source.end()};
    // Rate 0 has to be caught before the division, since a ratio of 0 would make the wanted length
    // infinite.
    if (source.empty() || rate == 0) return {};
    const double ratio = static_cast<double>(rate) / static_cast<double>(k_result_rate);
    const std::size_t len = source.size();
    // Rounding up keeps the last partial step: 100 samples at 48 kHz give 100 / 3 = 33.3, so 34
    // outputs, the last one read at position 99.
    const double wanted = std::ceil(static_cast<double>(len) / ratio);
    const std::size_t out_len = wanted >= static_cast<double>(std::numeric_limits<std::size_t>::max())
                                    ? std::numeric_limits<std::size_t>::max()
                                    : static_cast<std::size_t>(wanted);
    std::vector<float> out(out_len);
    for (std::size_t i = 0; i < out_len; ++i) {
        // At 44.1 kHz the ratio is 2.75625, so output 1 blends about 24% of sample 2 with 76% of
        // sample 3.
        const double pos = static_cast<double>(i) * ratio;
        const std::size_t i0 = std::min(static_cast<std::size_t>(std::floor(pos)), len - 1);
        // On the last source sample both indices are equal, which repeats that sample instead of
        // reading past the end.
        const std::size_t i1 = std::min(i0 + 1, len - 1);
        const double frac = pos - static_cast<double>(i0);
        out[i] = static_cast<float>(static_cast<double>(source[i0]) * (1.0 - frac) +
                                    static_cast<double>(source[i1]) * frac);
    }
    return out;
}

std::expected<RecordingResult, std::string> build_recording_result(const CaptureShared& shared, Clock& clock) {
    // Held until the return because `buffer` refers into the shared value. The peak and name locks
    // are taken inside it, so code that needs several of these must take the buffer's first.
    std::lock_guard lock(shared.recording_buffer->mutex);
    const auto& buffer = shared.recording_buffer->value;
    const std::uint32_t rate = buffer.sample_rate;
    if (buffer.samples.empty()) return RecordingResult{};

    const auto t0 = clock.now();
    const auto resampled = resample_to_16k(buffer.samples, rate);
    audio_log()->info("[LATENCY] stop(): resample took {:.1f}ms ({} \u2192 {} samples)",
                      elapsed_ms_fraction(t0, clock.now()), buffer.samples.size(), resampled.size());

    RecordingResult result;
    result.audio_data.reserve(resampled.size() * 2);
    append_pcm16(result.audio_data, resampled);
    result.duration_ms = static_cast<std::uint64_t>(resampled.size()) * 1000 / k_result_rate;
    result.had_speech = shared.had_speech->load();
    float peak = 0;
    {
        std::lock_guard peak_lock(shared.peak_rms->mutex);
        peak = shared.peak_rms->value;
    }
    std::string device = "unknown";
    {
        std::lock_guard name_lock(shared.device_name->mutex);
        if (shared.device_name->value) device = *shared.device_name->value;
    }
    audio_log()->info(
        "[DIAG] Recording stopped: duration={}ms, had_speech={}, peak_rms={:.6f}, device={}, samples={}, "
        "source_rate={}Hz",
        result.duration_ms, result.had_speech, peak, device, buffer.samples.size(), rate);
    if (!result.had_speech)
        audio_log()->warn("[DIAG] No speech detected! peak_rms={:.6f} (threshold=0.0001). Device: {}.", peak,
                          device);
    return result;
}

}  // namespace voxlane::audio
