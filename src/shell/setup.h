// The start-up set-up hook: runs on the main thread after the windows exist, before the first call.
#pragma once

#include <expected>
#include <string>

#include "framework/app.h"

namespace voxlane::shell {

// Brings up the managed states and start-up steps in order. An error is fatal for the process.
[[nodiscard]] std::expected<void, std::string> setup(framework::App& app);

}  // namespace voxlane::shell
