// Text from outside the process (file names, request paths, reply bodies) made safe to show and log.
#pragma once

#include <string>
#include <string_view>

namespace voxlane::framework {

// The bytes with every ill-formed UTF-8 sequence replaced by U+FFFD, one replacement per maximal bad
// subpart (as the web platform decodes).
[[nodiscard]] std::string sanitise_utf8(std::string_view bytes);

// The first UTF-8 sequence of `bytes` (not empty): the length its lead byte announces (1 for a byte
// that cannot lead one) and how many of its bytes are well-formed from the start. Whole and
// well-formed when the two are equal; otherwise `good` bytes (at least one) are the maximal bad
// subpart that one U+FFFD stands for. No overlong forms, encoded surrogates or values past U+10FFFF.
struct Utf8Sequence {
    std::size_t length = 1;
    std::size_t good = 0;
};
[[nodiscard]] Utf8Sequence first_utf8_sequence(std::string_view bytes);

// Percent-decoding of a request path. A "%" not followed by two hexadecimal digits stays as it is;
// `all_escapes_valid` says whether there was none such.
struct PercentDecoded {
    std::string bytes;
    bool all_escapes_valid = true;
};
[[nodiscard]] PercentDecoded percent_decode(std::string_view text);

}  // namespace voxlane::framework
