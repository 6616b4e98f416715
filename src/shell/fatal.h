#pragma once

#include <string_view>

namespace voxlane::shell {

// Ends the process at once for a start-up failure the program cannot run without: the message is
// logged at error level (standard error and log file) and the exit code is 101.
[[noreturn]] void fatal(std::string_view message);

}  // namespace voxlane::shell
