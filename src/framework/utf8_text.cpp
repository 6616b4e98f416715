#include "framework/utf8_text.h"

namespace voxlane::framework {

std::string sanitise_utf8(std::string_view bytes) {
    constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (b0 < 0x80) {
            out.push_back(static_cast<char>(b0));
            ++i;
            continue;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            if (b0 == 0xE0) low = 0xA0;
            if (b0 == 0xED) high = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            if (b0 == 0xF0) low = 0x90;
            if (b0 == 0xF4) high = 0x8F;
        } else {
            out += replacement;
            ++i;
            continue;
        }
        std::size_t good = 1;
        while (good < length && i + good < bytes.size()) {
            const auto b = static_cast<unsigned char>(bytes[i + good]);
            const unsigned char lo = good == 1 ? low : 0x80;
            const unsigned char hi = good == 1 ? high : 0xBF;
            if (b < lo || b > hi) break;
            ++good;
        }
        if (good == length) {
            out.append(bytes.substr(i, length));
        } else {
            out += replacement;
        }
        i += good;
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
