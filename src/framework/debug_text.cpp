/*
 * Builds a quoted, single-line form of a text byte by byte; bytes from 0x80 up pass through
 * unchanged, so UTF-8 text stays readable.
 */
#include "framework/debug_text.h"

namespace voxlane::framework {

std::string debug_quoted(std::string_view text) {
    static constexpr char k_hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (char ch : text) {
        // Where char is signed, UTF-8 bytes are negative and would pass the c < 0x20 test below.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\u{";
                    if (c >= 0x10) out.push_back(k_hex[c >> 4]);
                    out.push_back(k_hex[c & 0xF]);
                    out.push_back('}');
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
    return out;
}

}  // namespace voxlane::framework
