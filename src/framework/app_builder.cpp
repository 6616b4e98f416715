// The desktop runner: GTK, the windows of the context's records, the plug-ins, the set-up hook and the
// main loop.
#include <gtk/gtk.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <system_error>
#include <thread>

#include "framework/app.h"
#include "framework/first_paint_report.h"
#include "framework/gtk_desktop.h"
#include "framework/step_clock.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>

namespace voxlane::framework {

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin) {
    m_plugins.push_back(std::move(plugin));
    return *this;
}
AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
    m_handler = std::move(handler);
    return *this;
}
AppBuilder& AppBuilder::setup(SetupHook hook) {
    m_setup = std::move(hook);
    return *this;
}
AppBuilder& AppBuilder::automation(bool enabled) {
    m_automation = enabled;
    return *this;
}

namespace {
// The exit steps may wait on something the lost display holds up (a lock whose holder waits for the
// main thread, which is inside Xlib's handler): past this bound the process ends without them.
constexpr auto k_exit_steps_bound = std::chrono::seconds(5);
}  // namespace

void end_after_display_loss(App& app) {
    // Every X connection of the process fails at once; the first thread here ends the process and
    // the others wait for that instead of cutting its steps short.
    static std::atomic<bool> ending{false};
    if (ending.exchange(true))
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    spdlog::error("[Init] the display connection was lost");
    auto steps_done = std::make_shared<std::promise<void>>();
    auto done = steps_done->get_future();
    try {
        std::thread([&app, steps_done] {
            app.run_abrupt_exit_hooks();
            steps_done->set_value();
        }).detach();
        if (done.wait_for(k_exit_steps_bound) != std::future_status::ready)
            spdlog::error("[Init] exit steps still running after {}s: ending without them",
                          k_exit_steps_bound.count());
    } catch (const std::system_error&) {
        // No thread to spare: the steps run here (the database's close is bounded on its own).
        app.run_abrupt_exit_hooks();
    }
    // Other threads may still log until the very end: the loggers stay, and only what they hold is
    // written out.
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
    std::_Exit(1);
}

namespace {

// Xlib's handler for a lost connection takes no context and must not return (Xlib ends the process
// when it does), so the App whose last steps it runs is kept here; set once, before the handler.
App* g_display_app = nullptr;

int on_display_connection_lost(Display*) { end_after_display_loss(*g_display_app); }

}  // namespace

int AppBuilder::run(App& app, Context context) {
    StepClock clock;
    if (!gtk_init_check(nullptr, nullptr)) {
        spdlog::error("[Init] cannot open the display");
        return 1;
    }
    // GDK's own handler ends the process at once without a word; ours says why and closes what must
    // be closed first. It covers every Xlib connection of the process.
    g_display_app = &app;
    XSetIOErrorHandler(&on_display_connection_lost);
    if (!context.product_name.empty()) g_set_application_name(context.product_name.c_str());
    app.set_context(std::move(context));
    for (auto& p : m_plugins) app.add_plugin(std::move(p));
    m_plugins.clear();

    const auto& args = app.args();
    bool automation = m_automation || std::find(args.begin(), args.end(), "--automation") != args.end();

    // The desktop stays alive until the process ends: worker threads may still post to it or read
    // window snapshots after the loop has returned, and the process ends right after.
    bool report_first_paint = std::find(args.begin(), args.end(), k_report_first_paint_flag) != args.end();
    auto* desktop = new GtkDesktop(app, {m_handler, automation, report_first_paint});
    app.set_backend(desktop);
    clock.done("GTK and the web context");
    if (auto created = desktop->create_windows(); !created) {
        spdlog::error("[Init] {}", created.error());
        return 1;
    }
    clock.done("the windows");
    for (const auto& p : app.plugins()) {
        try {
            p->initialize(app);
        } catch (const std::exception& e) {
            spdlog::error("[Init] plug-in {} failed to start: {}", p->name(), e.what());
            return 1;
        }
    }
    clock.done("the plug-ins");
    if (m_setup) {
        std::expected<void, std::string> result;
        try {
            result = m_setup(app);
        } catch (const std::exception& e) {
            result = std::unexpected(std::string(e.what()));
        }
        if (!result) {
            spdlog::error("[Init] set-up failed: {}", result.error());
            return 1;
        }
        clock.done("the set-up hook");
    }
    return desktop->run();
}

}  // namespace voxlane::framework
