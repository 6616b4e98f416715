/*
 * Text helpers built on GLib that work on UTF-8 bytes and judge whole code points. Scanning goes
 * through one decoder that turns a malformed byte into U+FFFD and steps over it, so broken input
 * cannot stall a loop. Lower-casing and cutting first make a repaired copy, while trimming returns
 * a view into the caller's bytes, valid only as long as those are.
 */
#include "insertion/context_text.h"

#include <glib.h>

#include <memory>

#include "db/unicode_text.h"
#include "framework/debug_text.h"

namespace voxlane::insertion {

namespace {

// GLib's strings must be released with g_free, not with delete.
struct GFreeDeleter {
    void operator()(gchar* p) const { g_free(p); }
};
using GString = std::unique_ptr<gchar, GFreeDeleter>;

// Takes the length explicitly, as a view need not end in a NUL; the copy does, and invalid bytes
// in it become U+FFFD.
GString valid_copy(std::string_view text) {
    return GString(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
}

// Decodes the code point at `pos` of valid UTF-8; `length` receives its byte count.
char32_t decode(std::string_view text, std::size_t pos, std::size_t& length) {
    const auto b = static_cast<unsigned char>(text[pos]);
    // The lead byte gives the length: 0x41 means 1 byte, 0xC3 means 2, 0xE2 means 3, 0xF0 means 4.
    length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (pos + length > text.size()) length = text.size() - pos;
    const gunichar c = g_utf8_get_char_validated(text.data() + pos, static_cast<gssize>(text.size() - pos));
    // GLib's two error values, for an invalid and for an incomplete sequence. A length of 1 lets
    // the caller go on at the very next byte.
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
        length = 1;
        return 0xFFFD;
    }
    return c;
}

}  // namespace

std::string lower_case(std::string_view text) {
    auto valid = valid_copy(text);
    // g_utf8_strdown expects valid UTF-8, hence the repaired copy. The result may differ in byte
    // length from the input.
    GString lowered(g_utf8_strdown(valid.get(), -1));
    return lowered.get();
}

std::string_view trim_start(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t length = 0;
        if (!db::is_white_space(decode(text, pos, length))) break;
        pos += length;
    }
    return text.substr(pos);
}

std::string_view trim(std::string_view text) {
    text = trim_start(text);
    while (!text.empty()) {
        // Starts at the last byte and steps back over continuation bytes (10xxxxxx) to the start
        // of the last character, so a multi-byte blank is removed whole.
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        std::size_t length = 0;
        if (!db::is_white_space(decode(text, start, length))) break;
        text = text.substr(0, start);
    }
    return text;
}

bool has_alphabetic(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t length = 0;
        if (g_unichar_isalpha(decode(text, pos, length))) return true;
        pos += length;
    }
    return false;
}

bool is_word_character(char32_t c) {
    // The zero-width joiner and non-joiner are format characters, which the categories below do
    // not cover. The set must stay in step with the word class in the code-context patterns, or
    // names would be captured and bounded by different rules.
    if (c == 0x200C || c == 0x200D) return true;
    switch (g_unichar_type(c)) {
        case G_UNICODE_LOWERCASE_LETTER:
        case G_UNICODE_MODIFIER_LETTER:
        case G_UNICODE_OTHER_LETTER:
        case G_UNICODE_TITLECASE_LETTER:
        case G_UNICODE_UPPERCASE_LETTER:
        case G_UNICODE_SPACING_MARK:
        case G_UNICODE_ENCLOSING_MARK:
        case G_UNICODE_NON_SPACING_MARK:
        case G_UNICODE_DECIMAL_NUMBER:
        case G_UNICODE_LETTER_NUMBER:
        case G_UNICODE_CONNECT_PUNCTUATION:
            return true;
        default:
            return false;
    }
}

std::optional<char32_t> code_point_at(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return std::nullopt;
    std::size_t length = 0;
    return decode(text, pos, length);
}

std::optional<char32_t> code_point_before(std::string_view text, std::size_t pos) {
    if (pos == 0 || pos > text.size()) return std::nullopt;
    // Steps back at most to pos - 4, the longest UTF-8 sequence, even through a run of stray
    // continuation bytes.
    std::size_t start = pos - 1;
    while (start > 0 && pos - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t length = 0;
    return decode(text, start, length);
}

std::string cut_to_utf16_units(std::string_view text, std::size_t max_units) {
    auto valid = valid_copy(text);
    std::string_view source(valid.get());
    std::string out;
    std::size_t units = 0;
    for (std::size_t pos = 0; pos < source.size();) {
        std::size_t length = 0;
        const char32_t c = decode(source, pos, length);
        // Code points above U+FFFF take a surrogate pair in UTF-16.
        const std::size_t needed = c > 0xFFFF ? 2 : 1;
        // With a limit of 511 and 510 units used, an emoji needs 2 and does not fit; U+FFFD fills
        // the last unit. With 511 used, nothing is added.
        if (units + needed > max_units) {
            // Only the first surrogate fits: alone it is not a character.
            if (units < max_units) out += "\xEF\xBF\xBD";
            break;
        }
        out.append(source.substr(pos, length));
        units += needed;
        pos += length;
    }
    return out;
}

std::string debug_text(std::string_view text) { return framework::debug_quoted(text); }

// The quotes keep an absent value apart from a present one that reads None.
std::string debug_form(const std::optional<std::string>& value) {
    return value ? "Some(" + debug_text(*value) + ")" : std::string("None");
}

}  // namespace voxlane::insertion
