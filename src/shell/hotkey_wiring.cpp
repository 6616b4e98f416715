#include "shell/hotkey_wiring.h"

#include <chrono>
#include <functional>
#include <mutex>

#include "audio/audio_capture.h"
#include "framework/process_flags.h"
#include "hotkey/hotkey_services.h"
#include "insertion/captured_monitor.h"
#include "insertion/context_capture.h"
#include "insertion/favicon.h"
#include "insertion/focus_restore.h"
#include "shell/overlay_placement.h"
#include "transcription/auth_token_store.h"
#include "transcription/recording_flow.h"
#include "transcription/transcription_manager.h"

namespace voxlane::shell {

namespace {

// The managed capture manager under its own lock, for one press or one release. The lock is safe to
// wait for on the main thread: every holder (the audio commands, the set-up's warm-up, the device
// listener, the hotkeys) only queues work for the audio thread, and stop() waits for that thread
// alone, which never waits for the main thread.
class ManagerCaptureLock final : public hotkey::AudioCaptureLock {
  public:
    explicit ManagerCaptureLock(std::shared_ptr<audio::AudioCaptureManager> manager)
        : m_manager(std::move(manager)), m_lock(m_manager->mutex()) {}

    std::expected<void, std::string> start(framework::App& app) override { return m_manager->start(app); }

    std::expected<hotkey::RecordingResult, std::string> stop() override {
        auto stopped = m_manager->stop();
        if (!stopped) return std::unexpected(std::move(stopped.error()));
        return hotkey::RecordingResult{.audio_data = std::move(stopped->audio_data),
                                       .duration_ms = stopped->duration_ms,
                                       .sample_rate = stopped->sample_rate,
                                       .channels = stopped->channels,
                                       .had_speech = stopped->had_speech};
    }

  private:
    // Declared before the lock: the lock is released before the last reference may go.
    std::shared_ptr<audio::AudioCaptureManager> m_manager;
    std::unique_lock<std::mutex> m_lock;
};

// The flow's services with each step that follows one of their waits, and the step after the
// transcription lock's wait, run under the task's guard, so that a throw anywhere in the flow reaches
// the task's report. The calls into the services are made from a guarded step already.
transcription::FlowServices guarded(transcription::FlowServices services, const hotkey::FlowGuard& guard) {
    auto inner = std::make_shared<transcription::FlowServices>(std::move(services));
    transcription::FlowServices out;
    out.now = inner->now;
    out.sleep = [inner, guard](std::chrono::milliseconds delay, std::function<void()> then) {
        inner->sleep(delay, guard.wrap(std::move(then)));
    };
    out.transcribe = [inner, guard](const transcription::TranscriptionClient& client,
                                    transcription::SessionRequest request,
                                    std::function<void(transcription::SessionOutcome)> done) {
        inner->transcribe(client, std::move(request),
                          [guard, done = std::move(done)](transcription::SessionOutcome outcome) {
                              guard.run([&] { done(std::move(outcome)); });
                          });
    };
    out.handle_result = [inner, guard](framework::App& app, transcription::ResultHandoff handoff,
                                       std::function<void()> done) {
        inner->handle_result(app, std::move(handoff), guard.wrap(std::move(done)));
    };
    out.run_step = [inner, guard](const std::function<void()>& step) {
        guard.run([&] {
            if (inner->run_step)
                inner->run_step(step);
            else
                step();
        });
    };
    return out;
}

class ShellHotkeyNeighbours final : public hotkey::HotkeyNeighbours {
  public:
    explicit ShellHotkeyNeighbours(framework::App& app) : m_app(app) {}

    // Looked up per call: the manager is managed after the hotkey services at set-up.
    std::unique_ptr<hotkey::AudioCaptureLock> lock_audio_capture() override {
        auto manager = m_app.states().get<audio::AudioCaptureManager>();
        if (!manager) return nullptr;
        return std::make_unique<ManagerCaptureLock>(std::move(manager));
    }

    std::expected<void, std::string> save_frontmost_app(framework::App& app) override {
        auto saved = insertion::save_frontmost_app(app);
        if (!saved) return std::unexpected(saved.error().display());
        return {};
    }
    std::optional<insertion::AppContext> capture_full_context(framework::App& app) override {
        return insertion::capture_full_context(app);
    }
    // The browser's page is not read on this desktop: there is nothing for such a thread to do.
    void spawn_browser_app_thread(std::string) override {}
    std::optional<double> captured_monitor_scale() override {
        auto info = insertion::get_captured_monitor_info();
        if (!info) return std::nullopt;
        return info->scale;
    }
    std::expected<std::optional<platform::ForegroundWindow::Handle>, std::string> get_saved_hwnd() override {
        return insertion::get_saved_hwnd();
    }
    std::optional<insertion::AppContext> get_captured_context() override {
        return insertion::get_captured_context();
    }
    insertion::AppContext fetch_favicon_async(insertion::AppContext context, framework::App& app) override {
        return insertion::fetch_favicon_async(std::move(context), app);
    }
    bool activate_window(framework::App& app, platform::ForegroundWindow::Handle window) override {
        auto* foreground = foreground_window_service(app);
        return foreground != nullptr && foreground->activate(window);
    }
    std::optional<framework::Point> calculate_overlay_position(framework::App& app, std::uint32_t width,
                                                               std::uint32_t height) override {
        return shell::calculate_overlay_position(app, width, height);
    }

    bool is_authenticated() override { return transcription::is_authenticated(); }
    bool has_auth_token() override { return transcription::get_auth_token().has_value(); }
    bool native_transcription_enabled() override { return NATIVE_TRANSCRIPTION_ENABLED.load(); }
    std::shared_ptr<transcription::TranscriptionManager> transcription_manager() override {
        return m_app.states().get<transcription::TranscriptionManager>();
    }
    void handle_recording_complete(const hotkey::FlowGuard& guard, framework::App& app,
                                   std::vector<std::uint8_t> audio, std::string mode,
                                   std::optional<insertion::AppContext> context,
                                   std::shared_ptr<transcription::TranscriptionManager> manager,
                                   std::uint64_t duration_ms) override {
        std::optional<std::string> context_json;
        if (context) context_json = insertion::to_json_text(*context);
        transcription::handle_recording_complete(app, std::move(audio), std::move(mode), std::move(context_json),
                                                 std::move(manager), duration_ms,
                                                 guarded(transcription::registered_flow_services(app), guard));
    }
    void handle_notes_transcription(const hotkey::FlowGuard& guard, std::vector<std::uint8_t> audio,
                                    std::uint64_t duration_ms, framework::App& app,
                                    std::shared_ptr<transcription::TranscriptionManager> manager) override {
        transcription::handle_notes_transcription(std::move(audio), duration_ms, app, std::move(manager),
                                                  guarded(transcription::registered_flow_services(app), guard));
    }

  private:
    framework::App& m_app;
};

}  // namespace

std::shared_ptr<hotkey::HotkeyNeighbours> make_hotkey_neighbours(framework::App& app) {
    return std::make_shared<ShellHotkeyNeighbours>(app);
}

void manage_hotkeys(framework::App& app) {
    hotkey::manage_hotkey_states(app);
    auto services = std::make_shared<hotkey::HotkeyServices>();
    services->shortcuts = hotkey::plugin_shortcut_registry(
        dynamic_cast<framework::plugins::GlobalShortcutPlugin*>(app.plugin("global-shortcut")));
    services->neighbours = make_hotkey_neighbours(app);
    app.states().manage(services);
}

}  // namespace voxlane::shell
