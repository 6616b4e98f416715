// A global key chord: a set of modifiers and one key named by its W3C UI Events code ("KeyV", "Insert").
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace voxlane::framework::plugins {

enum ShortcutModifier : std::uint8_t {
    k_modifier_alt = 1,
    k_modifier_control = 2,
    k_modifier_shift = 4,
    k_modifier_super = 8,
};

struct Shortcut {
    std::uint8_t modifiers = 0;  // ShortcutModifier flags
    std::string key;             // "KeyA".."KeyZ", "Digit0".."Digit9", "F1".."F24", "Insert", "Space", ...
    bool operator==(const Shortcut&) const = default;
    auto operator<=>(const Shortcut&) const = default;
};

enum class ShortcutState { Pressed, Released };

// "Control+Alt+KeyV": modifiers in a fixed order, then the key code.
[[nodiscard]] std::string to_string(const Shortcut& shortcut);

// Parses an accelerator as the pages write it ("CommandOrControl+Shift+Space", "Alt+F", "Insert"):
// pieces split at "+", case-insensitive; the key is a letter, a digit, a key name or a key code.
// Errors: "Invalid shortcut: {}" with the text.
[[nodiscard]] std::expected<Shortcut, std::string> parse_accelerator(std::string_view text);

// The X keysym of a key code, or 0 when the code is not one we can grab.
[[nodiscard]] unsigned long keysym_for_code(std::string_view code);

}  // namespace voxlane::framework::plugins
