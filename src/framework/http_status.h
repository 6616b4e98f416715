// Standard reason phrases for HTTP status codes, shared by every HTTP client of the program.
#pragma once

#include <string>

namespace voxlane::framework {

// "404 Not Found": the status and its standard reason phrase, or "599 <unknown status code>" for a
// code without one.
[[nodiscard]] std::string http_status_text(long status);

}  // namespace voxlane::framework
