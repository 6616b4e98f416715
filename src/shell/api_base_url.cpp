#include "shell/api_base_url.h"

#include <cstdlib>

#include "shell/utf8.h"

namespace voxlane::shell {

namespace {
constexpr const char* k_default_api_url = "https://api.voxlane.app";
}

std::string api_base_url() {
    if (const char* value = std::getenv("VOXLANE_API_URL"); value && is_valid_utf8(value)) return value;
    return k_default_api_url;
}

}  // namespace voxlane::shell
