/*
 * Checks the tray's menu items, the reactions to menu choices and icon clicks, and the built-in
 * icon. The ids expected in the item list are the strings that the event tests pass back to the
 * handler. Reactions are judged by what the fake desktop recorded: calls on a window, events sent
 * and the exit code.
 */
#include "shell/tray_menu.h"

#include <gtest/gtest.h>

#include "fakes/desktop/fake_desktop.h"
#include "platform/png_image.h"
#include "shell/tray_icon_png.h"

namespace voxlane::shell {
namespace {

// Only the first language counts: French before German gives English, not German. The match is by
// language and case-sensitive, so "de-CH" gives German, while "DE-de", the lone "d" and an empty
// list give English.
TEST(TrayMenu, LabelsFollowTheFirstPreferredLanguage) {
    struct Case {
        std::vector<std::string> languages;
        const char *show, *check, *quit;
    } cases[] = {
        {{"pt-BR"}, "Mostrar Voxlane", "Verificar atualizações", "Sair do Voxlane"},
        {{"pt"}, "Mostrar Voxlane", "Verificar atualizações", "Sair do Voxlane"},
        {{"de-CH", "en-US"}, "Voxlane anzeigen", "Nach Updates suchen", "Voxlane beenden"},
        {{"fr-FR", "de-DE"}, "Show Voxlane", "Check for Updates", "Quit Voxlane"},
        {{"en-GB"}, "Show Voxlane", "Check for Updates", "Quit Voxlane"},
        {{}, "Show Voxlane", "Check for Updates", "Quit Voxlane"},
        {{"d"}, "Show Voxlane", "Check for Updates", "Quit Voxlane"},
        {{"DE-de"}, "Show Voxlane", "Check for Updates", "Quit Voxlane"},
    };
    for (const auto& c : cases) {
        const auto items = tray_menu_items(c.languages);
        const std::string lang = c.languages.empty() ? "(none)" : c.languages.front();
        ASSERT_EQ(items.size(), 4u);
        EXPECT_EQ(items[0].id, "show");
        EXPECT_EQ(items[0].label, c.show) << lang;
        EXPECT_EQ(items[1].id, "check_updates");
        EXPECT_EQ(items[1].label, c.check) << lang;
        // The separator has an empty id, which the event test below also passes in and expects to
        // do nothing.
        EXPECT_EQ(items[2].id, "");
        EXPECT_EQ(items[3].id, "quit");
        EXPECT_EQ(items[3].label, c.quit) << lang;
    }
}

// `desktop` is declared before `app`, so the backend that the app points to outlives it.
class TrayEvents : public ::testing::Test {
  protected:
    TrayEvents() { app.set_backend(&desktop); }
    test::FakeDesktop desktop;
    framework::App app;
};

TEST_F(TrayEvents, ShowAndCheckForUpdatesBringMainForward) {
    auto& main = desktop.add_window("main");
    main.visible = false;
    on_tray_menu_event(app, "show");
    EXPECT_EQ(main.calls, (std::vector<std::string>{"show", "focus"}));
    EXPECT_TRUE(desktop.events.empty());

    // Calls pile up in the fake, so they are cleared to compare the next event's calls alone.
    main.calls.clear();
    main.visible = false;
    on_tray_menu_event(app, "check_updates");
    EXPECT_EQ(main.calls, (std::vector<std::string>{"show", "focus"}));
    ASSERT_EQ(desktop.events.size(), 1u);
    EXPECT_EQ(desktop.events[0].name, "check-for-updates");
    EXPECT_EQ(desktop.events[0].payload, "null");
    EXPECT_FALSE(desktop.events[0].label);

    main.calls.clear();
    on_tray_icon_left_click(app);
    EXPECT_EQ(main.calls, (std::vector<std::string>{"show", "focus"}));

    on_tray_menu_event(app, "Show");
    on_tray_menu_event(app, "");
    // The two calls are those of the left click; "Show" with a capital and the empty id added
    // none.
    EXPECT_EQ(main.calls.size(), 2u);
    EXPECT_FALSE(desktop.exit_code);
}

// Another window is open, yet it is not used in place of main, and the update event is not sent
// either.
TEST_F(TrayEvents, WithoutMainNothingHappens) {
    desktop.add_window("overlay");
    on_tray_menu_event(app, "show");
    on_tray_menu_event(app, "check_updates");
    on_tray_icon_left_click(app);
    EXPECT_TRUE(desktop.events.empty());
    EXPECT_FALSE(desktop.exit_code);
}

TEST_F(TrayEvents, QuitEndsWithZero) {
    on_tray_menu_event(app, "quit");
    // An exit code that was never set would not equal 0, so this also proves that quitting was
    // asked for.
    EXPECT_EQ(desktop.exit_code, 0);
}

TEST(TrayIcon, BuiltInImageIsThirtyTwoSquareWithTransparency) {
    auto image = platform::decode_png(tray_icon_png());
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->width, 32u);
    EXPECT_EQ(image->height, 32u);
    EXPECT_EQ(image->rgba.size(), 32u * 32 * 4);
    // With four bytes a pixel, index 3 is the alpha of the first pixel.
    EXPECT_EQ(image->rgba[3], 0) << "corner pixel is transparent";
    EXPECT_FALSE(platform::decode_png("not a png"));
}

}  // namespace
}  // namespace voxlane::shell
