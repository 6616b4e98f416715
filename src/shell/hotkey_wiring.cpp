#include "shell/hotkey_wiring.h"

#include "framework/log.h"
#include "framework/process_flags.h"
#include "hotkey/hotkey_services.h"
#include "insertion/captured_monitor.h"
#include "insertion/context_capture.h"
#include "insertion/favicon.h"
#include "insertion/focus_restore.h"
#include "shell/overlay_placement.h"
#include "transcription/auth_token_store.h"

namespace voxlane::shell {

namespace {

class ShellHotkeyNeighbours final : public hotkey::HotkeyNeighbours {
  public:
    std::unique_ptr<hotkey::AudioCaptureLock> lock_audio_capture() override { return nullptr; }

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
    std::shared_ptr<transcription::TranscriptionManager> transcription_manager() override { return nullptr; }
    void handle_recording_complete(const hotkey::FlowGuard&, framework::App& app, std::vector<std::uint8_t>,
                                   std::string mode, std::optional<insertion::AppContext>,
                                   std::shared_ptr<transcription::TranscriptionManager>, std::uint64_t) override {
        // Unreachable while transcription_manager() is null; hide the overlay rather than leave it up.
        app.emit("overlay:recording-state", framework::Json{{"state", "hidden"}, {"mode", mode}});
    }
    void handle_notes_transcription(const hotkey::FlowGuard&, std::vector<std::uint8_t>, std::uint64_t,
                                    framework::App& app,
                                    std::shared_ptr<transcription::TranscriptionManager>) override {
        app.emit("overlay:recording-state", framework::Json{{"state", "hidden"}, {"mode", "hold"}});
    }
};

}  // namespace

std::shared_ptr<hotkey::HotkeyNeighbours> make_hotkey_neighbours() {
    return std::make_shared<ShellHotkeyNeighbours>();
}

void manage_hotkeys(framework::App& app) {
    hotkey::manage_hotkey_states(app);
    auto services = std::make_shared<hotkey::HotkeyServices>();
    services->shortcuts = hotkey::plugin_shortcut_registry(
        dynamic_cast<framework::plugins::GlobalShortcutPlugin*>(app.plugin("global-shortcut")));
    services->neighbours = make_hotkey_neighbours();
    app.states().manage(services);
    auto log = log::module("hotkey");
    log->warn("[Init] Audio capture is not built yet: the dictation hotkey starts no recording");
    log->warn("[Init] Native transcription is not built yet: the web interface transcribes");
}

}  // namespace voxlane::shell
