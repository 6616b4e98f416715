// Text from outside the process (file names, request paths, reply bodies) made safe to show and log.
#pragma once

#include <string>
#include <string_view>

namespace voxlane::framework {

// The bytes with every ill-formed UTF-8 sequence replaced by U+FFFD, one replacement per maximal bad
// subpart (as the web platform decodes).
[[nodiscard]] std::string sanitise_utf8(std::string_view bytes);

// Percent-decoding of a request path. A "%" not followed by two hexadecimal digits stays as it is;
// `all_escapes_valid` says whether there was none such.
struct PercentDecoded {
    std::string bytes;
    bool all_escapes_valid = true;
};
[[nodiscard]] PercentDecoded percent_decode(std::string_view text);

}  // namespace voxlane::framework
