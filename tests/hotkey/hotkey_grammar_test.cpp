// The accelerator grammar: what each text parses to, and which error wins.
#include <gtest/gtest.h>

#include "hotkey/hotkey_grammar.h"

namespace voxlane::hotkey {
namespace {

using namespace framework::plugins;

TEST(HotkeyGrammar, AcceptedTexts) {
    struct Case {
        const char* text;
        std::uint8_t modifiers;
        const char* key;
    } cases[] = {
        {"Insert", 0, "Insert"},
        {"Alt+F", k_modifier_alt, "KeyF"},
        {" Ctrl + Shift + Space ", k_modifier_control | k_modifier_shift, "Space"},
        {"cmd+k", k_modifier_super, "KeyK"},
        {"Command+K", k_modifier_super, "KeyK"},
        {"Meta+K", k_modifier_super, "KeyK"},
        {"Super+K", k_modifier_super, "KeyK"},
        {"CommandOrControl+Shift+1", k_modifier_control | k_modifier_shift, "Digit1"},
        {"CmdOrCtrl+digit9", k_modifier_control, "Digit9"},
        {"Ctrl+A+B", k_modifier_control, "KeyB"},
        {"Ctrl+Ctrl+A", k_modifier_control, "KeyA"},
        {"Insert+Ctrl", k_modifier_control, "Insert"},
        {"option+F20", k_modifier_alt, "F20"},
        {"f1", 0, "F1"},
        {"Return", 0, "Enter"},
        {"esc", 0, "Escape"},
        {"up", 0, "ArrowUp"},
        {"ArrowRight", 0, "ArrowRight"},
        {"PrintScreen", 0, "PrintScreen"},
        {"SCROLLLOCK", 0, "ScrollLock"},
        // Unicode white space (no-break space, ideographic space, tab) is trimmed as blanks are.
        {"\u00a0Ctrl\u3000+\tPageDown\u2003", k_modifier_control, "PageDown"},
        // Every character of the White_Space property, GLib's isspace gaps included.
        {"\u000bInsert", 0, "Insert"},
        {"\u0085Insert\u0085", 0, "Insert"},
        {"\u2028Ctrl\u2029+\u1680\u202fHome\u205f\u000c", k_modifier_control, "Home"},
        // Unicode lower-casing: the fullwidth letters are not ASCII "alt", the Kelvin sign lowers to k.
        {"Alt+\u212a", k_modifier_alt, "KeyK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = parse_hotkey(c.text);
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(parsed->modifiers, c.modifiers);
        EXPECT_EQ(parsed->key, c.key);
    }
}

TEST(HotkeyGrammar, RefusedTextsAndTheirPrecedence) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "Empty hotkey string"},
        {"Shift", "No key code specified in hotkey"},
        {"Ctrl+Alt", "No key code specified in hotkey"},
        {"   ", "Unknown key: "},
        {"Ctrl+", "Unknown key: "},
        {"Ctrl++A", "Unknown key: "},
        {"+A", "Unknown key: "},
        {"Ctrl+Page Up", "Unknown key: page up"},
        {"FN", "Unknown key: fn"},
        {"fn", "Unknown key: fn"},
        {"F21", "Unknown key: f21"},
        {"F0", "Unknown key: f0"},
        {"Ctrl+Foo", "Unknown key: foo"},
        // The first unknown piece wins over a missing key and over later pieces.
        {"Shift+Foo", "Unknown key: foo"},
        {"Bar+Foo+A", "Unknown key: bar"},
        {"Num0", "Unknown key: num0"},
        {"Ctrl+;", "Unknown key: ;"},
        // Zero-width space is not white space: it stays in the word.
        {"\u200bInsert", "Unknown key: \u200binsert"},
        {"\u00a0\u00c4\u00a0+A", "Unknown key: \u00e4"},
        {"\uff21lt+A", "Unknown key: \uff41lt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = parse_hotkey(c.text);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), c.error);
    }
}

}  // namespace
}  // namespace voxlane::hotkey
