// AudioCaptureManager: the one object through which the program records the microphone. It keeps
// the shared recording state, drives the audio thread over a channel and turns a recording into a
// RecordingResult; it never touches the device itself.
//
// Callers hold mutex() for each whole call (start, stop, warmup, device changes, the getters), so
// these never overlap.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "audio/audio_thread.h"
#include "audio/capture_shared.h"
#include "audio/capture_stream.h"
#include "audio/chunker.h"
#include "audio/clock.h"
#include "audio/recording_result.h"
#include "audio/recording_state.h"

namespace voxlane::framework {
class App;
}

namespace voxlane::audio {

// When a stopped recording should rebuild the stream in the background: more than five minutes
// since the last rebuild for a recording longer than 3 s, or a stream setup plus first block slower
// than 1 s. The limits are strict.
struct ReloadDecision {
    bool fire = false;
    bool periodic = false;
    std::uint64_t slow_setup_ms = 0;
};
[[nodiscard]] ReloadDecision reload_decision(std::uint64_t now_ms, std::uint64_t last_rebuild_ms,
                                             const AudioTimingInfo& timing);

class AudioCaptureManager {
  public:
    // A manager in its initial state; no thread runs until warmup().
    AudioCaptureManager(std::shared_ptr<CaptureBackend> backend, std::shared_ptr<Clock> clock);
    // Closes the channels and waits for the audio and chunker threads.
    ~AudioCaptureManager();
    AudioCaptureManager(const AudioCaptureManager&) = delete;
    AudioCaptureManager& operator=(const AudioCaptureManager&) = delete;

    // The outer lock every caller holds for its whole call.
    [[nodiscard]] std::mutex& mutex() { return m_outer; }

    // Starts "voxlane-audio-chunker" and "voxlane-audio-thread" and asks for the stream to be built
    // and left paused, without waiting for it. Errors: "Failed to spawn chunker thread: {}",
    // "Failed to spawn audio thread: {}", "Failed to send Warmup: {}".
    [[nodiscard]] std::expected<void, std::string> warmup(framework::App& app);
    // Begins a recording without waiting for the microphone. Errors: "Already recording",
    // "Audio thread not warmed up", "Failed to send StartRecording: {}".
    [[nodiscard]] std::expected<void, std::string> start(framework::App& app);
    // Ends the recording, waiting at most 500 ms for the audio thread. Errors: "Not recording",
    // "Audio thread missing", "Failed to send StopRecording: {}".
    [[nodiscard]] std::expected<RecordingResult, std::string> stop();

    [[nodiscard]] RecordingState state() const;
    [[nodiscard]] std::optional<std::string> selected_device() const;
    // Stores the choice (none for the default device) and, once warmed up, rebuilds the stream on it.
    void set_selected_device(std::optional<std::string> name);
    // A device notice from the listener: the audio thread rebuilds when the input devices changed.
    void notify_device_changed();

    // Whether the current recording's first input block has come.
    [[nodiscard]] bool first_block_seen() const { return m_shared.first_callback_seen->load(); }
    // A copy of the timing record of the last recording.
    [[nodiscard]] AudioTimingInfo timing() const;

  private:
    void cond_reload_audio_cx_on_stop();

    std::shared_ptr<CaptureBackend> m_backend;
    std::shared_ptr<Clock> m_clock;
    std::mutex m_outer;
    std::shared_ptr<Guarded<RecordingState>> m_state = std::make_shared<Guarded<RecordingState>>();
    std::shared_ptr<Guarded<std::optional<std::string>>> m_selected_device =
        std::make_shared<Guarded<std::optional<std::string>>>();
    CaptureShared m_shared;
    std::atomic<std::uint64_t> m_last_rebuild_ms{0};

    struct AudioThreadHandle {
        std::shared_ptr<AudioCommandChannel> commands;
        std::shared_ptr<StopAck> ack;
    };
    mutable std::mutex m_audio_thread_mutex;
    std::optional<AudioThreadHandle> m_audio_thread;

    std::shared_ptr<ChunkerChannel> m_chunker_channel;
    std::thread m_chunker_thread;
    std::thread m_worker_thread;
};

}  // namespace voxlane::audio
