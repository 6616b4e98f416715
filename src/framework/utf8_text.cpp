/*
 * Cleans and decodes text from outside the process, working on raw bytes. A scanner classifies the
 * lead byte and counts how many following bytes fit it; the sanitiser calls it at each position,
 * copies whole sequences and puts U+FFFD in place of the others. Percent decoding is a separate
 * pass that does not check whether its result is valid UTF-8.
 */
#include "framework/utf8_text.h"

#include <algorithm>

namespace voxlane::framework {

Utf8Sequence first_utf8_sequence(std::string_view bytes) {
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    Utf8Sequence sequence;
    // Only the second byte's range depends on the lead. After E0 it starts at A0, since E0 80
    // would be overlong; after ED it ends at 9F, since ED A0 would begin a surrogate; F4 ends at
    // 8F, the top of U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b0 < 0x80) {
        return {1, 1};
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        sequence.length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        sequence.length = 3;
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        sequence.length = 4;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    } else {
        return {1, 0};
    }
    sequence.good = 1;
    while (sequence.good < sequence.length && sequence.good < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[sequence.good]);
        const unsigned char lo = sequence.good == 1 ? low : 0x80;
        const unsigned char hi = sequence.good == 1 ? high : 0xBF;
        if (b < lo || b > hi) break;
        ++sequence.good;
    }
    return sequence;
}

std::string sanitise_utf8(std::string_view bytes) {
    constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto sequence = first_utf8_sequence(bytes.substr(i));
        if (sequence.good == sequence.length) {
            out.append(bytes.substr(i, sequence.length));
        } else {
            out += replacement;
        }
        // Skipping only the well-formed part lets the offending byte be read again as a lead: E2
        // 82 41 gives one U+FFFD, then "A". The minimum of 1 keeps the loop moving when `good` is
        // 0.
        i += std::max<std::size_t>(sequence.good, 1);
    }
    return out;
}

namespace {

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

PercentDecoded percent_decode(std::string_view text) {
    PercentDecoded out;
    out.bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // Both digits must lie inside the text: in "%4" i + 2 equals the size, so the "%" is
            // kept and the flag cleared.
            const int high = i + 2 < text.size() ? hex_digit_value(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? hex_digit_value(text[i + 2]) : -1;
            if (high >= 0 && low >= 0) {
                out.bytes.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
            out.all_escapes_valid = false;
        }
        out.bytes.push_back(text[i]);
    }
    return out;
}

}  // namespace voxlane::framework
