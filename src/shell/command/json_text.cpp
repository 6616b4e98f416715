/*
 * Writes JSON values as compact text without whitespace. append_json() walks a value recursively
 * and hands each leaf to a writer that appends to the caller's string; write_json() and the format
 * functions start from an empty string instead. Floating-point numbers get their shortest digits
 * in append_floating() and their final form in layout_shortest(). append_string() escapes what
 * JSON requires and replaces malformed UTF-8, so the text it adds is valid UTF-8.
 */
#include "shell/command/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "framework/json_output.h"

namespace voxlane::shell::command {

namespace {

// Lays out the shortest round-trip digits of `scientific` (as std::to_chars writes them, "d.ddde+XX")
// by the plain/exponent rules.
void layout_shortest(std::string& out, std::string_view scientific) {
    std::string_view s = scientific;
    if (!s.empty() && s.front() == '-') {
        out.push_back('-');
        s.remove_prefix(1);
    }
    const auto e_pos = s.find('e');
    std::string_view mantissa = s.substr(0, e_pos);
    int exponent = 0;
    if (e_pos != std::string_view::npos) {
        std::string_view exp_text = s.substr(e_pos + 1);
        // std::from_chars accepts a leading '-' but not a '+', so "+03" would leave the exponent
        // at 0.
        if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
        std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
    }
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') digits.push_back(c);
    }
    const int length = static_cast<int>(digits.size());
    // value = digits * 10^k; the decimal point sits `point` digits from the left.
    const int k = exponent - (length - 1);
    // For 1234.5 the input is "1.2345e+03": digits "12345", length 5, exponent 3, so k is -1 and
    // point is 4.
    const int point = exponent + 1;
    // Whole numbers of up to 16 digits: "1e+02" has k 2 and point 3 and becomes "100.0". The ".0"
    // keeps the value recognisable as floating point when read back. Zero also lands here, as
    // "0.0".
    if (k >= 0 && point <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (point > 0 && point <= 16) {
        // k is negative here, so point is less than length and at least one digit follows the
        // decimal point: 1234.5 is split into "1234" and "5".
        out.append(digits, 0, static_cast<std::size_t>(point));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(point));
    } else if (point > -5 && point <= 0) {
        // Small fractions: "1.2e-04" has point -3, so three zeros go in and the result is
        // "0.00012". The smallest exponent written this way is -5; 1.2e-06 has point -5 and takes
        // the exponent form.
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else {
        out.push_back(digits[0]);
        if (length > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('e');
        // point - 1 is the original exponent, now without '+' or zero padding: "1.5e+20" becomes
        // "1.5e20" and "1e-07" becomes "1e-7".
        out += std::to_string(point - 1);
    }
}

// Stays a template so that std::to_chars sees the real type: the float 0.1f gives "0.1", while
// widening it to double first would give "0.10000000149011612".
template <class F>
void append_floating(std::string& out, F value) {
    // JSON has no notation for NaN or the infinities, so they are written as null.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    layout_shortest(out, std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when it is not one.
std::size_t utf8_sequence_length(std::string_view s) {
    // Reads s[0] unchecked, so `s` must not be empty; append_string() calls this only while text
    // remains.
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (b0 < 0x80) return 1;
    // C0 and C1 are left out because they could only start overlong forms of ASCII, so two-byte
    // sequences need no range check below.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        code = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        code = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        code = b0 & 0x07;
    } else {
        return 0;
    }
    if (s.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return 0;
        code = (code << 6) | (b & 0x3F);
    }
    // Rejects overlong forms and surrogates: E0 80 80 has well-formed continuation bytes but
    // decodes to 0, below the 0x800 minimum for three bytes.
    if (length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) return 0;
    // F4 may start a valid sequence, yet F4 90 80 80 decodes to 0x110000, just past the last code
    // point.
    if (length == 4 && (code < 0x10000 || code > 0x10FFFF)) return 0;
    return length;
}

}  // namespace

std::string format_double(double value) {
    std::string out;
    append_double(out, value);
    return out;
}

std::string format_float(float value) {
    std::string out;
    append_float(out, value);
    return out;
}

void append_double(std::string& out, double value) { append_floating(out, value); }

void append_float(std::string& out, float value) { append_floating(out, value); }

void append_integer(std::string& out, std::int64_t value) {
    // The longest result, "-9223372036854775808", takes 20 characters, so the conversion cannot
    // run out of room.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void append_unsigned(std::string& out, std::uint64_t value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void append_string(std::string& out, std::string_view text) {
    static constexpr char k_hex[] = "0123456789abcdef";
    out.push_back('"');
    while (!text.empty()) {
        // Plain ASCII goes over in one piece; only what needs a look is taken byte by byte.
        std::size_t plain = 0;
        while (plain < text.size()) {
            const auto b = static_cast<unsigned char>(text[plain]);
            if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\') break;
            ++plain;
        }
        if (plain > 0) {
            out.append(text.substr(0, plain));
            text.remove_prefix(plain);
            continue;
        }
        const auto c = static_cast<unsigned char>(text[0]);
        if (c >= 0x80) {
            const std::size_t length = utf8_sequence_length(text);
            if (length == 0) {
                // U+FFFD stands in for one bad byte, and scanning resumes at the next, so a
                // cut-off E2 82 yields two replacement characters.
                out += "\xEF\xBF\xBD";
                text.remove_prefix(1);
            } else {
                out.append(text.substr(0, length));
                text.remove_prefix(length);
            }
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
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
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(k_hex[c >> 4]);
                    out.push_back(k_hex[c & 0xF]);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
        text.remove_prefix(1);
    }
    out.push_back('"');
}

void append_json(std::string& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            // A discarded value, left by a failed parse, is written as null so that the output
            // stays valid JSON.
            out += "null";
            break;
        case Json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            break;
        case Json::value_t::number_integer:
            append_integer(out, value.get<std::int64_t>());
            break;
        case Json::value_t::number_unsigned:
            // Kept apart from the signed case so that values above the int64 maximum keep their
            // magnitude.
            append_unsigned(out, value.get<std::uint64_t>());
            break;
        case Json::value_t::number_float:
            append_double(out, value.get<double>());
            break;
        case Json::value_t::string:
            append_string(out, value.get_ref<const std::string&>());
            break;
        case Json::value_t::array: {
            out.push_back('[');
            bool first = true;
            for (const auto& element : value) {
                if (!first) out.push_back(',');
                first = false;
                append_json(out, element);
            }
            out.push_back(']');
            break;
        }
        case Json::value_t::object: {
            out.push_back('{');
            bool first = true;
            for (const auto& [key, element] : value.items()) {
                if (!first) out.push_back(',');
                first = false;
                // Keys take the same path as string values, so quotes, control characters and
                // malformed bytes in them are handled too.
                append_string(out, key);
                out.push_back(':');
                append_json(out, element);
            }
            out.push_back('}');
            break;
        }
        case Json::value_t::binary:
            framework::append_byte_list(out, value.get_binary());
            break;
    }
}

std::string write_json(const Json& value) {
    std::string out;
    append_json(out, value);
    return out;
}

}  // namespace voxlane::shell::command
