// Notice of the computer waking from sleep.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace voxlane::platform {

// Keeps the watch alive; dropping it stops the notices.
class SystemWakeWatch {
  public:
    virtual ~SystemWakeWatch() = default;
};

// Calls `on_wake` on the calling thread's main loop each time the system has resumed from sleep.
// Error (a text for the log) when the system cannot tell: no system bus. `note` receives a text for
// the log when the watch is in place but nothing answers for the sleep state yet.
[[nodiscard]] std::expected<std::unique_ptr<SystemWakeWatch>, std::string> watch_system_wake(
    std::function<void()> on_wake, const std::function<void(const std::string&)>& note);

}  // namespace voxlane::platform
