#include "shell/fatal.h"

#include <cstdlib>

#include "framework/log.h"

namespace voxlane::shell {

void fatal(std::string_view message) {
    log::root()->error("{}", message);
    // No destructors: other threads are running, and every log write is already on disk.
    std::_Exit(101);
}

}  // namespace voxlane::shell
