#include "shell/run.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio_device_listener.h"
#include "config/app_context.h"
#include "framework/app.h"
#include "framework/plugins/autostart/autostart_plugin.h"
#include "framework/plugins/clipboard/clipboard_plugin.h"
#include "framework/plugins/deep_link/deep_link_plugin.h"
#include "framework/plugins/global_shortcut/global_shortcut_plugin.h"
#include "framework/plugins/process/process_plugin.h"
#include "framework/plugins/shell/shell_plugin.h"
#include "framework/plugins/store/store_plugin.h"
#include "framework/plugins/updater/updater_plugin.h"
#include "framework/log.h"
#include "framework/single_instance.h"
#include "hotkey/fn_key/fn_key_mode.h"
#include "insertion/favicon.h"
#include "platform/known_folders.h"
#include "shell/big_stack_thread.h"
#include "shell/fatal.h"
#include "shell/invoke_handler.h"
#include "shell/local_service.h"
#include "shell/logging.h"
#include "shell/setup.h"
#include "shell/tray_menu.h"

namespace voxlane::shell {

namespace {
constexpr std::size_t k_configuration_stack = 8 * 1024 * 1024;

// The configuration is built on its own thread with a large stack: the asset table and the policy
// are deep constant data, too much for a default thread stack in debug builds.
framework::Context build_configuration() {
    std::optional<framework::Context> context;
    std::string failure;
    const bool started = run_on_thread_with_stack(k_configuration_stack, [&] {
        try {
            context = config::build_app_context();
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "unknown exception";
        }
    });
    if (!started) fatal("unable to create thread with 8MiB stack");
    if (!context) fatal("The generated application context panicked during creation: " + failure);
    return std::move(*context);
}

// The session bus name that one running instance owns.
constexpr const char* k_instance_name = "com.voxlane.desktop";

// A later start (a voxlane: link opened from a browser, the menu entry again) reaches the one running:
// its main window comes forward and the links go to the pages as at a start.
void on_another_start(framework::App& app, const std::vector<std::string>& args) {
    (void)show_main(app);
    if (auto* links = dynamic_cast<framework::plugins::DeepLinkPlugin*>(app.plugin("deep-link")))
        links->open(app, args);
}

void announce_build() {
    constexpr std::string_view line = "Release build - using production API URLs\n";
    (void)!::write(STDERR_FILENO, line.data(), line.size());
}
}  // namespace

int run(int argc, char** argv, std::string_view local_service_command) {
    announce_build();
    start_logging(TerminalLog::when_asked);

    std::vector<std::string> args(argv, argv + argc);
    // Before anything of a second instance starts: its tray icon, hotkeys and database connection would
    // compete with the first one's.
    auto instance = framework::SingleInstance::claim(k_instance_name, args);
    switch (instance.outcome()) {
    case framework::SingleInstance::Outcome::HandedOver:
        spdlog::info("[Init] Voxlane is already running: the start was handed to it");
        return 0;
    case framework::SingleInstance::Outcome::Unanswered:
        spdlog::error("[Init] Voxlane is already running: {}", instance.problem());
        return 1;
    case framework::SingleInstance::Outcome::Alone:
        spdlog::warn("[Init] Cannot tell whether Voxlane already runs: {}", instance.problem());
        break;
    case framework::SingleInstance::Outcome::First:
        break;
    }
    const bool automation = std::find(args.begin(), args.end(), "--automation") != args.end();
    // Stopped when it goes, at the end of this function.
    const auto local_service = LocalService::start_when_missing(local_service_command);
    framework::App app(std::move(args));
    instance.on_activate([&app](std::vector<std::string> later) { on_another_start(app, later); });
    // The next process of a restart must own the name itself, start its own service on the port this
    // one's frees, and have the terminal's standard error as this one's start had.
    app.on_restart([&instance, &local_service] {
        instance.release();
        if (local_service) local_service->stop();
        restore_terminal_stderr();
    });

    framework::AppBuilder builder;
    // The framework plug-ins, in this order: shell, deep link, clipboard, global shortcut, autostart,
    // updater, process, key-value store.
    builder.plugin(framework::plugins::make_shell_plugin())
        .plugin(framework::plugins::make_deep_link_plugin())
        .plugin(framework::plugins::make_clipboard_plugin())
        .plugin(framework::plugins::make_global_shortcut_plugin())
        .plugin(framework::plugins::make_autostart_plugin())
        .plugin(framework::plugins::make_updater_plugin())
        .plugin(framework::plugins::make_process_plugin())
        .plugin(framework::plugins::make_store_plugin(
            [](const framework::Context& c) { return platform::app_data_dir(c.identifier); }));

    builder.invoke_handler(make_invoke_handler()).setup(setup).automation(automation);

    auto context = build_configuration();
    // The history draws the captured favicons straight from their cache.
    if (auto cache = insertion::favicon_cache_dir()) context.local_asset_folder = *cache;
    const int code = builder.run(app, std::move(context));
    // A start from now on runs on its own rather than waiting for this one to finish ending.
    instance.release();
    // The Fn-key mode's threads use the application and its plug-ins: they end before those go.
    if (auto fn_key = app.states().get<hotkey::fn_key::FnKeyStateWrapper>())
        (void)hotkey::fn_key::fn_key_stop(*fn_key);
    // So does the device listener, whose notices reach the capture manager.
    if (auto listener = app.states().get<audio::AudioDeviceListener>()) listener->stop();
    return code;
}

}  // namespace voxlane::shell
