// The paste's failures over an in-memory keyboard and clipboard: each error kind's text, no key left
// down, and what the clipboard keeps.
#include <gtest/gtest.h>

#include "fakes/fake_clipboard.h"
#include "fakes/fake_keyboard.h"
#include "framework/app.h"
#include "insertion/keyboard.h"

namespace voxlane::insertion {
namespace {

using platform::InjectedKey;

// Each row breaks one step of the paste. The clipboard column shows the order of the steps: even
// without a display it holds "dictated", so the text is placed there before the keyboard is
// opened. Only a refused write leaves "before".
TEST(KeyboardErrors, EachFailingStepGivesItsKindAndLeavesNoKeyDown) {
    struct Case {
        const char* name;
        std::function<void(test::FakeKeyboard&, test::FakeClipboard&)> arrange;
        KeyboardError::Kind kind;
        std::string text;
        std::optional<std::string> clipboard_after;
    } cases[] = {
        {"no display", [](auto& kb, auto&) { kb.create_error = "Cannot open display"; },
         KeyboardError::Kind::InitializationFailed, "Failed to initialize keyboard simulation: Cannot open display",
         "dictated"},
        {"clipboard not writable", [](auto&, auto& cb) { cb.write_error = "The clipboard could not be taken"; },
         KeyboardError::Kind::TypingFailed, "Failed to type text: Failed to set clipboard: The clipboard could not be taken",
         "before"},
        {"Control refused", [](auto& kb, auto&) { kb.refuse = std::pair(InjectedKey::Control, true); },
         KeyboardError::Kind::KeySendFailed, "Failed to send key: refused by the test", "dictated"},
        {"v refused after Control went down", [](auto& kb, auto&) { kb.refuse = std::pair(InjectedKey::V, true); },
         KeyboardError::Kind::KeySendFailed, "Failed to send key: refused by the test", "dictated"},
        {"Control refused on the way up", [](auto& kb, auto&) { kb.refuse = std::pair(InjectedKey::Control, false); },
         KeyboardError::Kind::KeySendFailed, "Failed to send key: refused by the test", "dictated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        framework::App app;
        auto keyboard = std::make_shared<test::FakeKeyboard>();
        auto clipboard = std::make_shared<test::FakeClipboard>();
        // Must come ahead of arrange, which in one row makes further clipboard writes fail.
        clipboard->copy("before");
        c.arrange(*keyboard, *clipboard);
        // Registered under the interface type, because the paste looks its keyboard up by that
        // type and not by the fake's.
        app.states().manage<platform::Keyboard>(keyboard);
        app.states().manage<platform::Clipboard>(clipboard);

        auto result = insert_text_for_app(app, "dictated", {}, std::nullopt);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind(), c.kind);
        EXPECT_EQ(result.error().display(), c.text);
        // Matters most where V is refused with Control already pressed: Control has to be released
        // on the error path too, or the user's next keystroke would act as a shortcut.
        EXPECT_EQ(keyboard->held(), 0);
        EXPECT_EQ(clipboard->text(), c.clipboard_after);
    }
}

// Compares the full event list, so order and number both count: V goes up while Control is still
// held. No clipboard is registered, since sending the chord does not touch it.
TEST(KeyboardErrors, TheChordIsControlThenVThenControlUp) {
    framework::App app;
    auto keyboard = std::make_shared<test::FakeKeyboard>();
    app.states().manage<platform::Keyboard>(keyboard);
    ASSERT_TRUE(send_paste_shortcut(app));
    using E = test::FakeKeyboard::Event;
    EXPECT_EQ(keyboard->events(), (std::vector<E>{{InjectedKey::Control, true}, {InjectedKey::V, true},
                                                  {InjectedKey::V, false}, {InjectedKey::Control, false}}));
}

}  // namespace
}  // namespace voxlane::insertion
