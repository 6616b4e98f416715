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

// The value of a hexadecimal digit of either case, or -1 for any other character.
[[nodiscard]] int hex_digit_value(char c);

}  // namespace voxlane::framework
