#include "shell/setup.h"

#include <fmt/format.h>

#include <memory>

#include "audio/audio_capture.h"
#include "audio/audio_device_listener.h"
#include "audio/audio_retry_queue.h"
#include "audio/audio_upload.h"
#include "audio/pulse/pulse_capture.h"
#include "db/database.h"
#include "db/db_state.h"
#include "db/settings_store.h"
#include "framework/log.h"
#include "framework/plugins/tray/tray.h"
#include "framework/process_flags.h"
#include "framework/step_clock.h"
#include "hotkey/fn_key/fn_key_mode.h"
#include "insertion/auto_learn.h"
#include "insertion/favicon.h"
#include "insertion/paste_hotkey.h"
#include "platform/known_folders.h"
#include "platform/png_image.h"
#include "shell/api_base_url.h"
#include "shell/audio_device_change.h"
#include "shell/fatal.h"
#include "shell/feedback_player.h"
#include "shell/hotkey_wiring.h"
#include "shell/main_window_events.h"
#include "shell/overlay_placement.h"
#include "shell/system_wake_events.h"
#include "shell/tray_icon_png.h"
#include "shell/tray_menu.h"
#include "shell/warmup.h"
#include "transcription/auth_token_store.h"
#include "transcription/recording_flow.h"
#include "transcription/result_handling.h"
#include "transcription/transcription_manager.h"

namespace voxlane::shell {

namespace {
// Keeps the tray icon for the rest of the run.
struct TrayIcon {
    std::unique_ptr<framework::plugins::Tray> tray;
};
}  // namespace

// Each subsystem's step sits at its place in this order, so that nothing a command can reach is
// half-built: the event loop handles nothing else while this runs.
std::expected<void, std::string> setup(framework::App& app) {
    auto log = log::root();
    framework::StepClock clock;

    // 1. The system warm-up runs alongside the rest of start-up.
    spawn_system_warmup(app);

    // 2. The database (fatal when it cannot be opened), 3. the vibe-coding setting, 4. DbState.
    auto connection = db::init_database(app);
    if (!connection) fatal(fmt::format("Failed to initialize database: {}", connection.error()));
    if (auto vibe = db::read_setting(connection->get(), "vibe_coding_enabled"); vibe && *vibe) {
        const bool enabled = **vibe == "true";
        VIBE_CODING_ENABLED.exchange(enabled);
        log::module("app_context")->info("Vibe coding {}", enabled ? "enabled" : "disabled");
    }
    app.states().manage(std::make_shared<db::DbState>(std::move(*connection)));
    // A process that ends without leaving its main loop still closes the database first.
    // The wait is bounded: the operation in progress may itself wait on what the ending holds up.
    app.on_abrupt_exit([&app] {
        constexpr auto k_close_bound = std::chrono::seconds(2);
        if (auto state = app.states().get<db::DbState>()) {
            if (state->close(k_close_bound))
                log::module("db")->info("Database closed");
            else
                log::module("db")->warn("Database still in use after {}s: ending without closing it",
                                        k_close_bound.count());
        }
    });
    clock.done("the database");

    // 5. The hotkey states: recording, notes, clipboard paste. 6. The clipboard paste hotkey.
    manage_hotkeys(app);
    app.states().manage(std::make_shared<insertion::ClipboardHotkeyStateWrapper>());
    if (auto registered = insertion::register_paste_hotkey(app); registered)
        log->info("[Init] Clipboard paste hotkey registered");
    else
        log->warn("[Init] Failed to register clipboard paste hotkey: {}", registered.error());

    // 7. Audio capture warm-up and AudioCaptureManager. 8. The audio device listener.
    auto capture = std::make_shared<audio::AudioCaptureManager>(audio::pulse::make_capture_backend(),
                                                                 audio::system_clock());
    {
        std::lock_guard lock(capture->mutex());
        if (auto warmed = capture->warmup(app))
            log->info("[Init] AudioCaptureManager warmup dispatched");
        else
            log->error("[Init] AudioCaptureManager warmup failed: {}", warmed.error());
    }
    app.states().manage(std::move(capture));
    if (auto listener = audio::start_audio_device_listener([&app] { on_audio_device_change(app); }))
        app.states().manage(std::shared_ptr<audio::AudioDeviceListener>(std::move(listener)));
    // 9. The feedback-sound player; without one the sound commands answer the unmanaged-state error.
    if (auto player = open_feedback_player()) {
        app.states().manage(std::move(*player));
        log->info("[Init] Audio feedback playback initialized");
    } else {
        log->error("[Init] Failed to initialize audio feedback playback: {}", player.error());
    }

    // 10. The service address, kept by the transcription client for the whole run.
    const std::string api_url = api_base_url();
    log->info("Transcription API URL: {}", api_url);
    app.states().manage(std::make_shared<transcription::TranscriptionManager>(app.runtime(), api_url));
    // What the recording-complete and voice-note flows run on, with the result handling.
    app.states().manage(std::make_shared<transcription::FlowServices>(transcription::runtime_flow_services(
        app.runtime(), transcription::transcription_result_handler(transcription::runtime_result_services(
                           app.runtime(), [](framework::App& a) { return position_and_show_overlay(a); })))));

    // The favicon service's address, read once.
    app.states().manage(
        std::make_shared<insertion::FaviconSettings>(insertion::favicon_settings_from_environment()));

    // 11. FnKeyStateWrapper, inactive: the keyboard hook starts only through the Fn-key commands.
    app.states().manage(std::make_shared<hotkey::fn_key::FnKeyStateWrapper>());
    // 12. AutoLearnState.
    app.states().manage(std::make_shared<insertion::AutoLearnState>());

    // 13. The upload retry queue, with what every upload needs: the service address (read anew per
    // request) and the signed-in user's token and id.
    app.states().manage(std::make_shared<audio::AudioUploadSettings>(
        audio::AudioUploadSettings{.base_url = [] { return api_base_url(); },
                                   .auth_token = [] { return transcription::get_auth_token(); },
                                   .user_id = [] { return transcription::get_user_id(); }}));
    audio::run_audio_retry_queue(app);

    // 14. Hotkeys and the keyboard hook start once the web interface has the user's settings.
    log->info("[Init] Keyboard capture deferred until permissions are granted");

    // 15. The tray icon and its menu, in the user's language.
    if (!platform::decode_png(tray_icon_png())) fatal("Failed to load tray icon");
    std::vector<framework::plugins::TrayMenuItem> menu;
    for (auto& item : tray_menu_items(platform::preferred_ui_languages()))
        menu.push_back({std::move(item.id), std::move(item.label)});
    auto tray = framework::plugins::Tray::create(
        {.icon_png = std::string(tray_icon_png()),
         .tooltip = std::string(k_tray_tooltip),
         .menu = std::move(menu),
         .on_menu_item = [&app](const std::string& id) { on_tray_menu_event(app, id); },
         .on_activate = [&app] { on_tray_icon_left_click(app); }});
    if (!tray) return std::unexpected(tray.error());
    app.states().manage(std::make_shared<TrayIcon>(std::move(*tray)));
    clock.done("the services and the tray");

    // 16. The main window's events: closing it only hides it.
    if (auto attached = attach_main_window_events(app); !attached) fatal(attached.error());

    // 17. The web interface refreshes its session after the computer wakes from sleep.
    start_system_wake_events(app);

    return {};
}

}  // namespace voxlane::shell
