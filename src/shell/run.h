#pragma once

namespace voxlane::shell {

// The program: logging, the application with its plug-ins and configuration, set-up, the event loop.
// Returns the process exit code.
int run(int argc, char** argv);

}  // namespace voxlane::shell
