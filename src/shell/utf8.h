#pragma once

#include <string_view>

namespace voxlane::shell {

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
[[nodiscard]] bool is_valid_utf8(std::string_view text);

}  // namespace voxlane::shell
