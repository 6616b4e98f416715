/*
 * Turns accelerator text into a chord in one fixed spelling, and a chord's key back into text or
 * an X keysym. parse_accelerator() cuts the text at each plus sign, collects modifier words as
 * flags and hands other words to code_for_word(), whose result is the spelling that
 * keysym_for_code() later matches exactly. Both directions share the table of named keys and the
 * range check for function keys, and nothing is kept between calls.
 */
#include "framework/plugins/global_shortcut/shortcut.h"

#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace voxlane::framework::plugins {

namespace {

struct NamedKey {
    std::string_view code;
    unsigned long keysym;
};

// code_for_word() compares against the lowercased code but returns it as spelt here, and
// keysym_for_code() needs that exact spelling. The targets of the alias table must therefore match
// an entry here letter for letter.
constexpr std::array k_named_keys{
    NamedKey{"Space", XK_space},
    NamedKey{"Enter", XK_Return},
    NamedKey{"Tab", XK_Tab},
    NamedKey{"Escape", XK_Escape},
    NamedKey{"Backspace", XK_BackSpace},
    NamedKey{"Delete", XK_Delete},
    NamedKey{"Insert", XK_Insert},
    NamedKey{"Home", XK_Home},
    NamedKey{"End", XK_End},
    NamedKey{"PageUp", XK_Prior},
    NamedKey{"PageDown", XK_Next},
    NamedKey{"ArrowUp", XK_Up},
    NamedKey{"ArrowDown", XK_Down},
    NamedKey{"ArrowLeft", XK_Left},
    NamedKey{"ArrowRight", XK_Right},
    NamedKey{"PrintScreen", XK_Print},
    NamedKey{"ScrollLock", XK_Scroll_Lock},
    NamedKey{"Pause", XK_Pause},
};

// Words the pages may use for a key besides its code.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> k_key_aliases{{
    {"return", "Enter"},
    {"esc", "Escape"},
    {"up", "ArrowUp"},
    {"down", "ArrowDown"},
    {"left", "ArrowLeft"},
    {"right", "ArrowRight"},
    {"del", "Delete"},
    {"ins", "Insert"},
}};

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast matters because tolower() is undefined for a negative char, which a byte above 0x7f
    // can be.
    for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Function keys F1..F24; 0 when `rest` is not such a number.
int function_key_number(std::string_view rest) {
    // Two digits at most keep n below 100, so the sum cannot overflow. "24" gives 2, then 2 * 10 +
    // 4 = 24 and passes; "25" gives 0.
    if (rest.empty() || rest.size() > 2) return 0;
    int n = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= 24 ? n : 0;
}

// Expects a word already trimmed and lowercased, and returns an empty string for an unknown one.
// "v" is 118, and 118 - 32 = 86 is "V", so the result is "KeyV".
std::string code_for_word(const std::string& word) {
    if (word.size() == 1 && word[0] >= 'a' && word[0] <= 'z')
        return "Key" + std::string(1, char(word[0] - 32));
    if (word.size() == 1 && word[0] >= '0' && word[0] <= '9') return "Digit" + word;
    // Full codes are accepted besides bare letters and digits, so the output of to_string() can be
    // parsed again.
    if (word.size() == 4 && word.starts_with("key") && word[3] >= 'a' && word[3] <= 'z')
        return "Key" + std::string(1, char(word[3] - 32));
    if (word.size() == 6 && word.starts_with("digit") && word[5] >= '0' && word[5] <= '9')
        return "Digit" + word.substr(5);
    // A lone "f" never gets here: the single-letter test above has already made it "KeyF".
    if (word.starts_with("f") && function_key_number(std::string_view(word).substr(1)) != 0)
        return "F" + word.substr(1);
    for (auto& [alias, code] : k_key_aliases)
        if (word == alias) return std::string(code);
    for (auto& named : k_named_keys)
        if (word == lower(named.code)) return std::string(named.code);
    return {};
}

}  // namespace

// The order is fixed here and does not follow the flag values: modifiers 3 (alt 1, control 2) with
// "KeyV" give "Control+Alt+KeyV".
std::string to_string(const Shortcut& shortcut) {
    std::string out;
    if (shortcut.modifiers & k_modifier_control) out += "Control+";
    if (shortcut.modifiers & k_modifier_alt) out += "Alt+";
    if (shortcut.modifiers & k_modifier_shift) out += "Shift+";
    if (shortcut.modifiers & k_modifier_super) out += "Super+";
    return out + shortcut.key;
}

// Modifiers may come in any order and repeat, since they are only or-ed in, but a second key is
// refused. "Alt+F" finds the plus at 3 and sets flag 1, then reads "f" from 4 on and ends with key
// "KeyF".
std::expected<Shortcut, std::string> parse_accelerator(std::string_view text) {
    auto invalid = [&] { return std::unexpected("Invalid shortcut: " + std::string(text)); };
    Shortcut result;
    std::size_t start = 0;
    while (true) {
        auto end = text.find('+', start);
        auto word = lower(
            trim(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
        if (word == "ctrl" || word == "control" || word == "cmdorctrl" || word == "commandorcontrol")
            result.modifiers |= k_modifier_control;
        else if (word == "alt" || word == "option")
            result.modifiers |= k_modifier_alt;
        else if (word == "shift")
            result.modifiers |= k_modifier_shift;
        else if (word == "super" || word == "meta" || word == "cmd" || word == "command")
            result.modifiers |= k_modifier_super;
        else if (auto code = code_for_word(word); !code.empty() && result.key.empty())
            result.key = std::move(code);
        else
            return invalid();
        if (end == std::string_view::npos) break;
        // After a trailing plus, start equals the text's length, which substr() still allows. The
        // empty word that follows matches nothing, so "Ctrl+" is invalid.
        start = end + 1;
    }
    // Modifiers alone are no chord, while a key alone is one, with modifiers 0.
    if (result.key.empty()) return invalid();
    return result;
}

unsigned long keysym_for_code(std::string_view code) {
    // Letters map to the lowercase keysym, as Shift is carried in the modifiers: "KeyC" gives XK_a
    // + 2.
    if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z')
        return XK_a + static_cast<unsigned long>(code[3] - 'A');
    if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9')
        return XK_0 + static_cast<unsigned long>(code[5] - '0');
    // The function keysyms are consecutive, so "F24" is XK_F1 + 23.
    if (code.starts_with("F"))
        if (int n = function_key_number(code.substr(1)); n != 0)
            return XK_F1 + static_cast<unsigned long>(n - 1);
    auto it = std::ranges::find(k_named_keys, code, &NamedKey::code);
    return it == k_named_keys.end() ? 0 : it->keysym;
}

}  // namespace voxlane::framework::plugins
