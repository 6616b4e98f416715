/*
 * Checks the parser that turns accelerator text into modifier bits and a key name, and the printer
 * that turns them back into text. Modifier names ignore case, aliases and repeats collapse into
 * one bit, and short key names are expanded, so "ctrl+alt+v" yields KeyV.
 */
#include "framework/plugins/global_shortcut/shortcut.h"

#include <gtest/gtest.h>

using namespace voxlane::framework::plugins;

TEST(Accelerator, ParsesWhatThePagesWrite) {
    struct Case {
        const char* text;
        std::uint8_t modifiers;
        const char* key;
    } cases[] = {
        {"Insert", 0, "Insert"},
        {"Alt+F", k_modifier_alt, "KeyF"},
        {" CommandOrControl + Shift + Space ", k_modifier_control | k_modifier_shift, "Space"},
        {"ctrl+alt+v", k_modifier_control | k_modifier_alt, "KeyV"},
        {"Super+Digit1", k_modifier_super, "Digit1"},
        {"Meta+1", k_modifier_super, "Digit1"},
        {"Shift+F24", k_modifier_shift, "F24"},
        {"Ctrl+Ctrl+ArrowUp", k_modifier_control, "ArrowUp"},
        {"Esc", 0, "Escape"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_accelerator(c.text);
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
        EXPECT_EQ(parsed->modifiers, c.modifiers) << c.text;
        EXPECT_EQ(parsed->key, c.key) << c.text;
        // A key name without a keysym could be parsed but never grabbed, so the two tables have to
        // agree.
        EXPECT_NE(keysym_for_code(parsed->key), 0u) << c.text;
    }
}

TEST(Accelerator, RefusesWhatCannotBeGrabbed) {
    // "Ctrl++A" has an empty part, "A+B" has two keys, and F25 lies one past the accepted F24.
    for (const char* text : {"", "Ctrl", "Ctrl+", "Ctrl++A", "A+B", "F25", "Page Up", "Fn", "Ctrl+Foo"}) {
        auto parsed = parse_accelerator(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_EQ(parsed.error(), std::string("Invalid shortcut: ") + text);
    }
}

TEST(Accelerator, PrintsModifiersInAFixedOrder) {
    EXPECT_EQ(to_string(*parse_accelerator("Shift+Alt+Ctrl+Super+KeyV")), "Control+Alt+Shift+Super+KeyV");
    EXPECT_EQ(to_string(*parse_accelerator("insert")), "Insert");
}
