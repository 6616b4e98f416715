// The recording state that the manager, the audio thread, the input callback, the watchdog and the
// result builder share. Every field is its own handle so that each party holds only what it needs.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace voxlane::audio {

// The timings of one recording, in milliseconds, plus the device's name.
struct AudioTimingInfo {
    std::uint64_t start_time_ms = 0;
    std::uint64_t stop_time_ms = 0;
    std::string audio_device_name;
    std::uint64_t media_stream_setup_ms = 0;
    std::uint64_t worklet_setup_ms = 0;
    std::uint64_t first_audio_chunk_latency_ms = 0;
    std::uint64_t recording_time_ms = 0;
    std::uint64_t recording_finish_ms = 0;
};

// The samples of one recording with the rate of the stream that produced them: a rebuild on
// another device after the recording must not change how it is resampled.
struct RecordingBuffer {
    std::vector<float> samples;
    std::uint32_t sample_rate = 16000;
};

template <class T>
struct Guarded {
    std::mutex mutex;
    T value{};
};

struct CaptureShared {
    std::shared_ptr<std::atomic<bool>> capturing = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> first_callback_seen = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<std::uint64_t>> start_time_ms = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<Guarded<RecordingBuffer>> recording_buffer = std::make_shared<Guarded<RecordingBuffer>>();
    std::shared_ptr<std::atomic<bool>> had_speech = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<Guarded<float>> peak_rms = std::make_shared<Guarded<float>>();
    std::shared_ptr<std::atomic<std::uint32_t>> sample_rate = std::make_shared<std::atomic<std::uint32_t>>(16000);
    std::shared_ptr<Guarded<std::optional<std::string>>> device_name =
        std::make_shared<Guarded<std::optional<std::string>>>();
    std::shared_ptr<Guarded<AudioTimingInfo>> timing = std::make_shared<Guarded<AudioTimingInfo>>();
    std::shared_ptr<std::atomic<std::uint64_t>> last_stream_setup_ms =
        std::make_shared<std::atomic<std::uint64_t>>(0);
};

}  // namespace voxlane::audio
