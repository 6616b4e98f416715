/*
 * Turns an accelerator text into a modifier set and a key name in one pass from left to right.
 * `parse_hotkey` cuts the text at the plus signs, `normalise` brings a piece to the form the
 * tables hold, and the modifier table is tried before `key_for`. The first piece that neither
 * knows ends the parse, while a missing key shows only after the last piece.
 */
#include "hotkey/hotkey_grammar.h"

#include <glib.h>

#include <array>
#include <memory>
#include <optional>
#include <utility>

namespace voxlane::hotkey {

namespace {

using framework::plugins::k_modifier_alt;
using framework::plugins::k_modifier_control;
using framework::plugins::k_modifier_shift;
using framework::plugins::k_modifier_super;

struct Word {
    std::string_view word;
    std::string_view value;
};

// Pieces are compared after lower-casing, so a word written with a capital in this table or the
// next could never match.
constexpr std::array<std::pair<std::string_view, std::uint8_t>, 11> k_modifier_words{{
    {"ctrl", k_modifier_control},
    {"control", k_modifier_control},
    {"cmdorctrl", k_modifier_control},
    {"commandorcontrol", k_modifier_control},
    {"alt", k_modifier_alt},
    {"option", k_modifier_alt},
    {"shift", k_modifier_shift},
    {"cmd", k_modifier_super},
    {"command", k_modifier_super},
    {"meta", k_modifier_super},
    {"super", k_modifier_super},
}};

constexpr std::array k_key_words{
    Word{"space", "Space"},         Word{"enter", "Enter"},
    Word{"return", "Enter"},        Word{"tab", "Tab"},
    Word{"esc", "Escape"},          Word{"escape", "Escape"},
    Word{"backspace", "Backspace"}, Word{"delete", "Delete"},
    Word{"insert", "Insert"},       Word{"home", "Home"},
    Word{"end", "End"},             Word{"pageup", "PageUp"},
    Word{"pagedown", "PageDown"},   Word{"up", "ArrowUp"},
    Word{"arrowup", "ArrowUp"},     Word{"down", "ArrowDown"},
    Word{"arrowdown", "ArrowDown"}, Word{"left", "ArrowLeft"},
    Word{"arrowleft", "ArrowLeft"}, Word{"right", "ArrowRight"},
    Word{"arrowright", "ArrowRight"}, Word{"printscreen", "PrintScreen"},
    Word{"scrolllock", "ScrollLock"}, Word{"pause", "Pause"},
};

// Memory from GLib's allocator has to go back through `g_free`, not `delete`.
struct GFreeDeleter {
    void operator()(gchar* p) const { g_free(p); }
};

// The Unicode White_Space property; g_unichar_isspace leaves out U+000B and U+0085, which have it.
// JavaScript's trim() also strips U+FEFF, which is no white space: a piece carrying one stays an
// unknown key here.
bool is_white_space(gunichar c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
           c == 0x3000;
}

// Trims Unicode white space at both ends and lower-cases the rest (full Unicode case mapping).
std::string normalise(std::string_view piece) {
    // A view need not end in a NUL, so validation and lower-casing get explicit lengths. With a
    // length given, the validation also refuses a piece with a NUL byte inside, which then comes
    // back untrimmed.
    const char* begin = piece.data();
    const char* end = piece.data() + piece.size();
    if (!g_utf8_validate(begin, static_cast<gssize>(piece.size()), nullptr)) {
        // Not UTF-8: no word can match; keep the bytes for the error text.
        return std::string(piece);
    }
    while (begin < end && is_white_space(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
    // Steps back by whole characters, since white space such as U+3000 takes several bytes. A
    // piece of nothing but white space was already used up by the loop above and becomes an empty
    // word.
    while (begin < end) {
        const char* last = g_utf8_find_prev_char(begin, end);
        if (last == nullptr || !is_white_space(g_utf8_get_char(last))) break;
        end = last;
    }
    std::unique_ptr<gchar, GFreeDeleter> lower(g_utf8_strdown(begin, end - begin));
    return lower ? std::string(lower.get()) : std::string();
}

// Expects a normalised word: "a" gives "KeyA", and both "7" and "digit7" give "Digit7".
std::optional<std::string> key_for(const std::string& word) {
    if (word.size() == 1 && word[0] >= 'a' && word[0] <= 'z')
        return "Key" + std::string(1, static_cast<char>(word[0] - 'a' + 'A'));
    if (word.size() == 1 && word[0] >= '0' && word[0] <= '9') return "Digit" + word;
    if (word.size() == 6 && word.starts_with("digit") && word[5] >= '0' && word[5] <= '9')
        return "Digit" + word.substr(5);
    // Takes F1 to F20: for "f12" n is 1, then 1 * 10 + 2 = 12. "f21" is refused by the range,
    // while "f0" and "f05" fail the first-digit test and find no match in the table below.
    if (word.size() >= 2 && word.size() <= 3 && word[0] == 'f' && word[1] >= '1' && word[1] <= '9') {
        int n = word[1] - '0';
        if (word.size() == 3) {
            if (word[2] < '0' || word[2] > '9') return std::nullopt;
            n = n * 10 + (word[2] - '0');
        }
        if (n >= 1 && n <= 20) return "F" + std::to_string(n);
        return std::nullopt;
    }
    for (const auto& w : k_key_words)
        if (w.word == word) return std::string(w.value);
    return std::nullopt;
}

}  // namespace

std::expected<HotkeyShortcut, std::string> parse_hotkey(std::string_view text) {
    if (text.empty()) return std::unexpected("Empty hotkey string");
    HotkeyShortcut shortcut;
    bool has_key = false;
    std::size_t start = 0;
    while (true) {
        const std::size_t plus = text.find('+', start);
        const auto piece = text.substr(start, plus == std::string_view::npos ? std::string_view::npos
                                                                             : plus - start);
        const std::string word = normalise(piece);
        bool known = false;
        // Modifier bits are or-ed in, so a repeated one changes nothing: "Ctrl+Control+A" equals
        // "Ctrl+A".
        for (const auto& [name, modifier] : k_modifier_words) {
            if (name != word) continue;
            shortcut.modifiers |= modifier;
            known = true;
            break;
        }
        // An empty piece, as at the end of "Ctrl+", is neither modifier nor key and so fails here
        // with nothing after "Unknown key: ".
        if (!known) {
            auto key = key_for(word);
            if (!key) return std::unexpected("Unknown key: " + word);
            shortcut.key = std::move(*key);
            has_key = true;
        }
        // Tested after the lookup, because the last piece has no plus behind it and must still be
        // read.
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    // Reached when all pieces were modifiers, as in "Ctrl+Shift".
    if (!has_key) return std::unexpected("No key code specified in hotkey");
    return shortcut;
}

}  // namespace voxlane::hotkey
