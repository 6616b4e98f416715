// insert_text and the clipboard commands through the real command table, over an in-memory keyboard
// and clipboard: option reading, both roads, and the paste hotkey's grammar and debounce.
#include <gtest/gtest.h>

#include "command_call.h"
#include "fakes/fake_clipboard.h"
#include "fakes/fake_foreground_window.h"
#include "fakes/fake_keyboard.h"
#include "fakes/fake_window_system.h"
#include "fakes/log_capture.h"
#include "insertion/paste_hotkey.h"

namespace voxlane::insertion {
namespace {

using testing::call_command;
using Json = framework::Json;

// The commands find the fakes through the app's states, while the fixture keeps its own shared
// pointers to the same objects. A test can thus set up a state, call a command by name, and then
// read what it did.
class InsertTextCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        app.set_backend(&backend);
        app.states().manage<platform::Keyboard>(keyboard);
        app.states().manage<platform::Clipboard>(clipboard);
        app.states().manage<platform::ForegroundWindow>(std::make_shared<test::FakeForegroundWindow>());
        // The app and the fixture share this state, so writing the chord straight into it stands
        // for a registration without any key grab.
        app.states().manage(hotkey);
        // The default chord, as set-up registers it.
        hotkey->state.registered = k_default_paste_hotkey;
        clipboard->copy("before");
    }
    // The text is copied out under the mutex that guards the hotkey state, so the caller can
    // compare it after the lock is gone.
    std::optional<std::string> entry() {
        std::lock_guard lock(hotkey->mutex);
        return hotkey->state.current_text;
    }

    test::LogCapture logs;
    test::FakeBackend backend;
    framework::App app;
    std::shared_ptr<test::FakeKeyboard> keyboard = std::make_shared<test::FakeKeyboard>();
    std::shared_ptr<test::FakeClipboard> clipboard = std::make_shared<test::FakeClipboard>();
    std::shared_ptr<ClipboardHotkeyStateWrapper> hotkey = std::make_shared<ClipboardHotkeyStateWrapper>();
};

// No window in front: a context with nothing known.
const std::string k_no_context =
    R"({"app_name":null,"app_id":null,"window_title":null,"url":null,"is_browser":false,"context_category":null,"style_category":null,"visible_text":null,"code_context":null,"detected_app_name":null,"domain":null,"favicon_path":null})";
const std::string k_default_field =
    R"({"is_focused":true,"is_editable":true,"text":null,"cursor_position":null,"selection":null,"element_role":"Unknown"})";

// Answers are compared as whole JSON strings, so the order of the keys and the members that are
// null are part of what this test holds fast. The count is 6 because "Straße" has six code points,
// though seven bytes.
TEST_F(InsertTextCommand, BothRoadsAndIllTypedOptions) {
    const std::string pasted = R"({"success":true,"method":"DirectTyping","chars_count":6,"field_info":)" +
                               k_default_field + R"(,"app_context":)" + k_no_context + R"(,"message":null,"error":null})";
    // The fallback reports success too. What tells it from a paste is the method, the null
    // field_info and the hint naming the chord that the fixture marked as registered.
    const std::string fallback = R"({"success":true,"method":"VoxlaneClipboard","chars_count":6,"field_info":null,"app_context":)" +
                                 k_no_context + R"(,"message":"Press Ctrl+Alt+V to paste","error":null})";
    const std::string bad = "invalid args `options` for command `insert_text`: ";
    struct Case {
        const char* name;
        Json args;
        std::optional<std::string> create_error;  // the keyboard cannot be made
        std::optional<std::string> ok;
        std::optional<std::string> err;
        // Whether the keyboard fake must see events: true for the direct road, false for the
        // fallback and for options that are refused.
        bool pastes;
    } cases[] = {
        {"no options", {{"text", "Straße"}}, {}, pasted, {}, true},
        {"null options", {{"text", "Straße"}, {"options", nullptr}}, {}, pasted, {}, true},
        {"defaults and unknown keys", {{"text", "Straße"}, {"options", {{"keyboard_options", Json::object()}, {"x", 1}}}}, {}, pasted, {}, true},
        {"delay changes nothing", {{"text", "Straße"}, {"options", {{"keyboard_options", {{"keystroke_delay_ms", 5000}}}}}}, {}, pasted, {}, true},
        {"prefer clipboard", {{"text", "Straße"}, {"options", {{"prefer_clipboard", true}}}}, {}, fallback, {}, false},
        {"keyboard unavailable", {{"text", "Straße"}}, "Cannot open display", fallback, {}, false},
        {"options not an object", {{"text", "Straße"}, {"options", "yes"}}, {}, {},
         bad + R"(invalid type: string "yes", expected struct TextInsertionOptions)", false},
        {"keyboard_options null", {{"text", "Straße"}, {"options", {{"keyboard_options", nullptr}}}}, {}, {},
         bad + "invalid type: null, expected struct InsertOptions", false},
        {"prefer_clipboard null", {{"text", "Straße"}, {"options", {{"prefer_clipboard", nullptr}}}}, {}, {},
         bad + "invalid type: null, expected a boolean", false},
        {"negative delay", {{"text", "Straße"}, {"options", {{"keyboard_options", {{"keystroke_delay_ms", -1}}}}}}, {}, {},
         bad + "invalid value: integer `-1`, expected u32", false},
        {"fractional delay", {{"text", "Straße"}, {"options", {{"keyboard_options", {{"keystroke_delay_ms", 1.5}}}}}}, {}, {},
         bad + "invalid type: floating point `1.5`, expected u32", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigned in every round, so the error of the "keyboard unavailable" case does not leak
        // into the cases after it.
        keyboard->create_error = c.create_error;
        // The fake's events pile up over the rounds, so a paste shows as growth beyond this size.
        const auto before = keyboard->events().size();
        {
            // The block frees the mutex before the command runs, since the fallback stores its
            // text in this same state. The reset keeps an earlier round's text from passing for
            // this one's.
            std::lock_guard lock(hotkey->mutex);
            hotkey->state.current_text.reset();
        }
        auto answer = call_command(app, "insert_text", c.args);
        // Both halves are compared in every case, so a refused call must have no answer and a
        // successful one no error.
        EXPECT_EQ(answer.ok, c.ok);
        EXPECT_EQ(answer.err, c.err);
        EXPECT_EQ(keyboard->events().size() > before, c.pastes);
        // The fallback hands the text to the paste hotkey; nothing else does.
        EXPECT_EQ(entry(), c.ok == fallback ? std::optional<std::string>("Straße") : std::nullopt);
    }
    // Two cases end in the fallback, but the one that prefers the clipboard is no keyboard
    // failure, so the line appears once.
    EXPECT_EQ(logs.with_message("Keyboard simulation failed: Failed to initialize keyboard simulation: Cannot open "
                                "display, falling back to clipboard").size(), 1u);
}

TEST_F(InsertTextCommand, TheHintAndThePasteShortcutNameTheRegisteredChord) {
    using framework::plugins::k_modifier_alt;
    using framework::plugins::k_modifier_control;
    using framework::plugins::k_modifier_shift;
    using framework::plugins::k_modifier_super;
    // The shown name has a fixed order, whatever way the modifiers were combined: Ctrl before
    // Shift, Alt before Super. Key codes lose their prefix, so "KeyP" shows as P, while "F5" and
    // "Space" stay as they are.
    struct Case {
        std::optional<Shortcut> registered;
        Json shown;  // null: no chord is in force
    } cases[] = {{k_default_paste_hotkey, "Ctrl+Alt+V"},
                 {Shortcut{k_modifier_shift | k_modifier_control, "KeyP"}, "Ctrl+Shift+P"},
                 {Shortcut{k_modifier_super | k_modifier_alt, "F5"}, "Alt+Super+F5"},
                 {Shortcut{k_modifier_control, "Space"}, "Ctrl+Space"},
                 {std::nullopt, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.dump());
        {
            std::lock_guard lock(hotkey->mutex);
            // The configuration alone does not count: only the chord held now does.
            hotkey->state.config = {true, "Ctrl+Alt+Num7"};
            hotkey->state.registered = c.registered;
        }
        // dump() puts the expected name in JSON quotes and turns the null case into the bare word
        // null, which is just how the command answers.
        EXPECT_EQ(call_command(app, "clipboard_get_paste_shortcut").ok, c.shown.dump());
        // Preferring the clipboard forces the fallback, the road whose message carries the hint.
        // Without a chord the message is null rather than a sentence with a gap in it.
        auto answer = call_command(app, "insert_text", {{"text", "hi"}, {"options", {{"prefer_clipboard", true}}}});
        ASSERT_TRUE(answer.ok);
        EXPECT_EQ(Json::parse(*answer.ok)["message"],
                  c.shown.is_null() ? Json(nullptr) : Json("Press " + c.shown.get<std::string>() + " to paste"));
    }
}

// Parts are trimmed and matched without regard to case, and of several keys the last one wins, so
// "Ctrl+A+B" means B. Cmd, Command, Meta and Super are one modifier. A key without modifiers is
// accepted. Function keys are tried at F20 and F21, on either side of the limit, and F01 shows
// that a leading zero is refused.
TEST(PasteHotkeyGrammar, PartsToKeyCodes) {
    using framework::plugins::k_modifier_alt;
    using framework::plugins::k_modifier_control;
    using framework::plugins::k_modifier_shift;
    using framework::plugins::k_modifier_super;
    struct Case {
        std::string text;
        std::optional<Shortcut> chord;
        // Used when no chord is expected. The message quotes the part in lower case, also outside
        // ASCII: "Ä" comes back as "ä". An empty part counts as an unknown key, unlike "Ctrl+Alt",
        // where a key is missing altogether.
        std::string error;
    } cases[] = {
        {"Ctrl+Shift+P", Shortcut{k_modifier_control | k_modifier_shift, "KeyP"}, ""},
        {" ctrl + ALT + v ", Shortcut{k_modifier_control | k_modifier_alt, "KeyV"}, ""},
        {"Ctrl+A+B", Shortcut{k_modifier_control, "KeyB"}, ""},
        {"Cmd+V", Shortcut{k_modifier_super, "KeyV"}, ""},
        {"Option+Meta+Command+Super+7", Shortcut{k_modifier_alt | k_modifier_super, "Digit7"}, ""},
        {"Control+F20", Shortcut{k_modifier_control, "F20"}, ""},
        {"return", Shortcut{0, "Enter"}, ""},
        {"Alt+Esc", Shortcut{k_modifier_alt, "Escape"}, ""},
        {"Shift+PageDown", Shortcut{k_modifier_shift, "PageDown"}, ""},
        {"Alt+ArrowLeft", Shortcut{k_modifier_alt, "ArrowLeft"}, ""},
        {"Alt+Up", Shortcut{k_modifier_alt, "ArrowUp"}, ""},
        {"Ctrl+Alt", std::nullopt, "Paste hotkey must include a non-modifier key"},
        {"Ctrl+Num1", std::nullopt, "Unknown key in paste hotkey: num1"},
        {"Ctrl+F21", std::nullopt, "Unknown key in paste hotkey: f21"},
        {"Ctrl+F01", std::nullopt, "Unknown key in paste hotkey: f01"},
        {"Ctrl+;", std::nullopt, "Unknown key in paste hotkey: ;"},
        {"", std::nullopt, "Unknown key in paste hotkey: "},
        {"Ctrl+", std::nullopt, "Unknown key in paste hotkey: "},
        {"Ctrl+Ä", std::nullopt, "Unknown key in paste hotkey: ä"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = parse_paste_hotkey(c.text);
        // A case expects either a chord or an error; the asserts stop before the wrong side of the
        // result is read.
        if (c.chord) {
            ASSERT_TRUE(parsed) << parsed.error();
            EXPECT_EQ(*parsed, *c.chord);
        } else {
            ASSERT_FALSE(parsed);
            EXPECT_EQ(parsed.error(), c.error);
        }
    }
}

// The window runs from the last press that passed, not from the last press. If the blocked one at
// 499 ms restarted it, the press at 500 ms would be 1 ms late and blocked as well.
TEST_F(InsertTextCommand, PressesWithinHalfASecondOfTheLastPassingOneAreDebounced) {
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    // The clock reads `now` by reference, so moving that variable moves the time the debounce
    // sees, with no sleeping and no dependence on the machine's speed.
    hotkey->clock = [&] { return now; };
    struct Press {
        int at_ms;
        bool passes;
    } presses[] = {{0, true}, {300, false}, {499, false}, {500, true}, {999, false}, {1000, true}, {1000, false}};
    std::size_t empty_events = 0;
    for (const auto& p : presses) {
        SCOPED_TRACE(p.at_ms);
        now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1) + std::chrono::milliseconds(p.at_ms);
        handle_paste_hotkey(app, ShortcutState::Pressed);
        // A release follows each press at the same moment. It must add no event, and the debounce
        // lines counted below show that it is not taken for a press either.
        handle_paste_hotkey(app, ShortcutState::Released);
        // The backend keeps the events of all rounds, so the expected number is a running total
        // that grows by one for a passing press.
        empty_events += p.passes;
        std::size_t seen = 0;
        for (auto& e : backend.events) seen += e.event == "voxlane-clipboard-empty" && e.payload_json == "null";
        EXPECT_EQ(seen, empty_events);
    }
    // No text was handed over, so each of the three passing presses, at 0, 500 and 1000 ms,
    // reports that there is nothing to paste.
    EXPECT_EQ(logs.with_message("No transcription to paste").size(), 3u);
    EXPECT_EQ(logs.with_message("Voxlane clipboard paste debounced (300ms since last)").size(), 1u);
    EXPECT_EQ(logs.with_message("Voxlane clipboard paste debounced (0ms since last)").size(), 1u);
    // With nothing to paste, a passing press must stop before it sends any key.
    EXPECT_TRUE(keyboard->events().empty());
}

}  // namespace
}  // namespace voxlane::insertion
