#pragma once

#include <string>

namespace voxlane::shell {

// The service's API base URL: VOXLANE_API_URL exactly as set (no trimming or checking, so a trailing
// "/" stays and an empty value gives an empty URL) when it is valid UTF-8, else the built-in address.
// Read anew on every call.
[[nodiscard]] std::string api_base_url();

}  // namespace voxlane::shell
