// Texts the way a debug print shows them in log lines and error texts: "\"text\"" with quotes,
// backslashes and control characters escaped (\n, \r, \t, \0, else \u{1f}).
#pragma once

#include <string>
#include <string_view>

namespace voxlane::framework {

[[nodiscard]] std::string debug_quoted(std::string_view text);

}  // namespace voxlane::framework
