/*
 * Records the main window's focus in a process-wide flag and turns a request to close it into
 * hiding it. The attach function looks the window up once and registers a handler that keeps the
 * pointer, so the window object must outlive that registration.
 */
#include "shell/main_window_events.h"

#include "framework/log.h"
#include "framework/process_flags.h"

namespace voxlane::shell {

bool on_main_window_event(framework::Window& main, const framework::WindowEvent& event) {
    switch (event.kind) {
        case framework::WindowEvent::Kind::Focused:
            VOXLANE_WINDOW_FOCUSED.exchange(event.focused);
            log::module("app_context")->info("Voxlane window focus changed: {}", event.focused);
            return false;
        case framework::WindowEvent::Kind::CloseRequested:
            // The program lives on in the tray; the page and its state stay as they are.
            main.hide();
            log::root()->info("Main window hidden (app still running in menu bar)");
            return true;
    }
    // Reached for a kind without a case above: the framework carries on as usual.
    return false;
}

std::expected<void, std::string> attach_main_window_events(framework::App& app) {
    auto* main = app.window("main");
    if (!main) return std::unexpected(std::string("The main window does not exist"));
    app.on_window_event(
        "main", [main](const framework::WindowEvent& event) { return on_main_window_event(*main, event); });
    return {};
}

}  // namespace voxlane::shell
