// Text from outside the process (file names, request paths, reply bodies) made safe to show and log.
#pragma once

#include <string>
#include <string_view>

namespace voxlane::framework {

// The bytes with every ill-formed UTF-8 sequence replaced by U+FFFD, one replacement per maximal bad
// subpart (as the web platform decodes).
[[nodiscard]] std::string sanitise_utf8(std::string_view bytes);

// The value of a hexadecimal digit of either case, or -1 for any other character.
[[nodiscard]] int hex_digit_value(char c);

}  // namespace voxlane::framework
