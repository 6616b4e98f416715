#include "shell/api_base_url.h"

#include <cstdlib>

#include "config/content_security_policy.h"
#include "shell/utf8.h"

namespace voxlane::shell {

// Without the variable, the service this build was made for (the pages name the same one).
std::string api_base_url() {
    if (const char* value = std::getenv("VOXLANE_API_URL"); value && is_valid_utf8(value)) return value;
    return std::string(config::k_api_base_url);
}

}  // namespace voxlane::shell
