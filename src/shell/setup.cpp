#include "shell/setup.h"

namespace voxlane::shell {

std::expected<void, std::string> setup(framework::App& app) {
    (void)app;
    return {};
}

}  // namespace voxlane::shell
