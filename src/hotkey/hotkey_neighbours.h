// What the hotkeys (and the Fn-key mode) use of the audio capture, the transcription client and the
// context capture, behind one interface that the shell implements with the real subsystems. The
// hotkeys never include those subsystems' state types directly: a neighbour that is not built yet is
// simply absent here (a null capture manager, a null transcription manager).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/window.h"
#include "insertion/app_context.h"
#include "platform/foreground_window.h"

namespace voxlane::transcription {
class TranscriptionManager;  // one native transcription at a time; opaque to the hotkeys
}

namespace voxlane::hotkey {

// A finished native recording: 16-bit little-endian PCM, 16 kHz, mono.
struct RecordingResult {
    std::vector<std::uint8_t> audio_data;
    std::uint64_t duration_ms = 0;  // of recorded audio
    std::uint32_t sample_rate = 16000;
    std::uint16_t channels = 1;
    bool had_speech = false;  // speech-level input was seen
};

// The payload of `native-recording-complete`.
[[nodiscard]] framework::OrderedJson to_json(const RecordingResult& result);

// The audio capture manager, held locked for as long as this object lives: start and stop run under
// the one lock. Its holder never waits for the main thread (the press takes it there).
class AudioCaptureLock {
  public:
    virtual ~AudioCaptureLock() = default;
    // Begins a native recording. Errors: "Audio thread not warmed up", "Already recording",
    // "Failed to send StartRecording: {}".
    [[nodiscard]] virtual std::expected<void, std::string> start(framework::App& app) = 0;
    // Ends whatever recording runs, whoever started it. Errors: "Not recording", "Audio thread missing",
    // "Failed to send StopRecording: {}".
    [[nodiscard]] virtual std::expected<RecordingResult, std::string> stop() = 0;
};

// The guard of one transcription task. A flow runs its first step inside the guard; when it waits, it
// hands its continuation to `wrap`, so that a failure after the wait reaches the same guard as one
// before it. After the first failure the guard reports once and drops every later step unrun.
class FlowGuard {
  public:
    using Report = std::function<void(const std::string& what)>;
    explicit FlowGuard(Report report);

    // The step, to run later on any thread, under this guard.
    [[nodiscard]] std::function<void()> wrap(std::function<void()> step) const;
    // Runs the step now, under this guard.
    void run(const std::function<void()>& step) const;
    [[nodiscard]] bool failed() const;

  private:
    struct State;
    std::shared_ptr<State> m_state;
};

class HotkeyNeighbours {
  public:
    virtual ~HotkeyNeighbours() = default;

    // Audio capture: the manager locked, or null when it is not managed or its lock is poisoned.
    [[nodiscard]] virtual std::unique_ptr<AudioCaptureLock> lock_audio_capture() = 0;

    // Context capture.
    // Remembers the application in front. Error: the display text of its AppContextError.
    [[nodiscard]] virtual std::expected<void, std::string> save_frontmost_app(framework::App& app) = 0;
    virtual std::optional<insertion::AppContext> capture_full_context(framework::App& app) = 0;
    virtual void spawn_browser_app_thread(std::string app_id) = 0;
    // The captured monitor's scale factor, if a monitor was captured.
    [[nodiscard]] virtual std::optional<double> captured_monitor_scale() = 0;
    // The window saved by save_frontmost_app: a window, none, or an error text.
    [[nodiscard]] virtual std::expected<std::optional<platform::ForegroundWindow::Handle>, std::string>
    get_saved_hwnd() = 0;
    [[nodiscard]] virtual std::optional<insertion::AppContext> get_captured_context() = 0;
    [[nodiscard]] virtual insertion::AppContext fetch_favicon_async(insertion::AppContext context,
                                                                    framework::App& app) = 0;
    // Asks the desktop to give `window` the foreground.
    virtual bool activate_window(framework::App& app, platform::ForegroundWindow::Handle window) = 0;
    // The overlay's top-left corner for its size in physical pixels, or none.
    [[nodiscard]] virtual std::optional<framework::Point> calculate_overlay_position(framework::App& app,
                                                                                     std::uint32_t width,
                                                                                     std::uint32_t height) = 0;

    // Transcription client.
    [[nodiscard]] virtual bool is_authenticated() = 0;
    [[nodiscard]] virtual bool has_auth_token() = 0;
    [[nodiscard]] virtual bool native_transcription_enabled() = 0;
    // The managed TranscriptionManager, or null when it is not managed.
    [[nodiscard]] virtual std::shared_ptr<transcription::TranscriptionManager> transcription_manager() = 0;
    // The recording-complete flow: transcribes, inserts and drives the overlay to "hidden" itself.
    virtual void handle_recording_complete(const FlowGuard& guard, framework::App& app,
                                           std::vector<std::uint8_t> audio, std::string mode,
                                           std::optional<insertion::AppContext> context,
                                           std::shared_ptr<transcription::TranscriptionManager> manager,
                                           std::uint64_t duration_ms) = 0;
    // The voice-note flow.
    virtual void handle_notes_transcription(const FlowGuard& guard, std::vector<std::uint8_t> audio,
                                            std::uint64_t duration_ms, framework::App& app,
                                            std::shared_ptr<transcription::TranscriptionManager> manager) = 0;
};

}  // namespace voxlane::hotkey
