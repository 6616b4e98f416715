/*
 * Turns each resume notice from the platform into a `system:wake` event. The watch is handed to
 * the app's managed states, so it outlives the function that creates it; when no watch can be had,
 * start-up simply goes on without one.
 */
#include "shell/system_wake_events.h"

#include "framework/log.h"
#include "platform/system_wake.h"

namespace voxlane::shell {

namespace {
// Keeps the watch for the rest of the run.
struct SystemWakeState {
    std::unique_ptr<platform::SystemWakeWatch> watch;
};
}  // namespace

void start_system_wake_events(framework::App& app) {
    auto log = log::module("system_wake");
    auto watch = platform::watch_system_wake(
        [&app] {
            log::module("system_wake")->info("System resumed from sleep");
            app.emit("system:wake", nullptr);
        },
        [&log](const std::string& note) { log->info("No wake events: {}", note); });
    if (!watch) {
        log->info("No wake events: no system bus ({})", watch.error());
        return;
    }
    app.states().manage(std::make_shared<SystemWakeState>(std::move(*watch)));
}

}  // namespace voxlane::shell
