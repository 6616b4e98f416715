#pragma once

#include <string_view>

namespace voxlane::shell {

// The program: logging, the local service (when the build names its command and nothing answers on
// the build's address), the application with its plug-ins and configuration, set-up, the event loop.
// Returns the process exit code.
int run(int argc, char** argv, std::string_view local_service_command = {});

}  // namespace voxlane::shell
