// The tray as a panel sees it: registered with the watcher stand-in, its menu read and clicked over D-Bus.
#include "framework/plugins/tray/tray.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <future>
#include <string>
#include <vector>

#include "fakes/sni_watcher/status_notifier_watcher.h"
#include "plugins/support/glib_backend.h"

using namespace voxlane::framework::plugins;
using voxlane::test::pump_until;
using voxlane::test::StatusNotifierWatcher;
using voxlane::test::TrayMenuEntry;

namespace {

// Returns a square PNG of one solid colour, encoded in memory, so the tests need no image file.
std::string make_png(int size) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size);
    // The fill value is read as RRGGBBAA: 0x3366ccff is red 0x33, green 0x66, blue 0xcc and alpha
    // 0xff.
    gdk_pixbuf_fill(pixbuf, 0x3366ccff);
    gchar* buffer = nullptr;
    gsize length = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, "png", nullptr, nullptr);
    // PNG data contains zero bytes, so the string is built from pointer and length. It copies the
    // bytes, which is why the buffer can be freed straight after.
    std::string png(buffer, length);
    g_free(buffer);
    g_object_unref(pixbuf);
    return png;
}

// Runs a blocking host-side call on another thread while this one serves the tray.
template <class F>
auto host(F fn) {
    // The async policy matters: a deferred task would not start before get(), so wait_for() would
    // never report it ready and the pump would run into its bound.
    auto pending = std::async(std::launch::async, fn);
    // Waiting zero seconds only polls, which leaves this thread free to turn the main context
    // between polls.
    EXPECT_TRUE(
        pump_until([&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return pending.get();
}

// Works on its own copy, so the caller's list stays whole. The indexes used in the tests count
// visible entries only.
std::vector<TrayMenuEntry> visible(std::vector<TrayMenuEntry> entries) {
    std::erase_if(entries, [](const TrayMenuEntry& e) { return !e.visible; });
    return entries;
}

// GoogleTest builds a new fixture for each test, so every test starts its own watcher before it
// creates a tray.
class TrayTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
    void SetUp() override { ASSERT_TRUE(watcher.start()); }
    StatusNotifierWatcher watcher;
};

}  // namespace

TEST_F(TrayTest, MenuReadOverDbusShowsTheItemsAndClicksReachTheirHandler) {
    // The handlers below capture these two locals by reference. They are declared before the tray,
    // so they are destroyed after it.
    std::vector<std::string> chosen;
    int activated = 0;
    auto tray = Tray::create({.id = "voxlane-tray-test",
                              .icon_png = make_png(32),
                              .tooltip = "Voxlane - Voice Dictation",
                              .menu = {{"show", "Show Voxlane"},
                                       {"check_updates", "Check for Updates"},
                                       TrayMenuItem::separator(),
                                       {"quit", "Quit"}},
                              .on_menu_item = [&](const std::string& id) { chosen.push_back(id); },
                              .on_activate = [&] { ++activated; }});
    ASSERT_TRUE(tray) << tray.error();
    // The item shows up only once the main context has turned, and front() needs a list that is
    // not empty.
    ASSERT_TRUE(pump_until([&] { return !watcher.items().empty(); }));
    auto item = watcher.items().front();

    auto menu = host([&] { return watcher.read_menu(item); });
    ASSERT_TRUE(menu) << menu.error();
    auto entries = visible(*menu);
    // A fatal check, because the lines below index up to entries[3].
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].label, "Show Voxlane");
    EXPECT_EQ(entries[1].label, "Check for Updates");
    EXPECT_EQ(entries[2].type, "separator");
    EXPECT_EQ(entries[3].label, "Quit");

    // The host clicks by the id it read from the menu, while the handler receives the program's
    // own id, here "check_updates".
    ASSERT_TRUE(host([&] { return watcher.click(item, entries[1].id); }));
    // The end of the click call does not prove that the handler has run, so the context is turned
    // until it has.
    ASSERT_TRUE(pump_until([&] { return chosen.size() == 1; }));
    EXPECT_EQ(chosen, std::vector<std::string>{"check_updates"});

    // A left click is the item's Activate and reaches the program; a middle click does nothing.
    ASSERT_TRUE(host([&] { return watcher.activate(item); }));
    ASSERT_TRUE(pump_until([&] { return activated == 1; }));
    ASSERT_TRUE(host([&] { return watcher.activate(item, true); }));
    EXPECT_EQ(activated, 1);
    EXPECT_EQ(chosen.size(), 1u);

    // The values are compared in printed form. The tooltip text is expected twice: as Title, and
    // as the third field of ToolTip, whose icon name, pixmap list and last text stay empty.
    const std::pair<const char*, const char*> properties[] = {
        {"Title", "Voxlane - Voice Dictation"},
        {"Id", "voxlane-tray-test"},
        {"Category", "ApplicationStatus"},
        {"Status", "Active"},
        {"ItemIsMenu", "false"},
        {"Menu", "/MenuBar"},
        {"ToolTip", "('', [], 'Voxlane - Voice Dictation', '')"},
    };
    for (const auto& [name, value] : properties) {
        auto got = host([&] { return watcher.item_property(item, name); });
        // A failed read is turned into text as well, so it shows up as a mismatch that carries its
        // own error message.
        EXPECT_EQ(got ? *got : "error: " + got.error(), value) << name;
    }
}

TEST_F(TrayTest, ChangedMenuAndIconReachTheHost) {
    std::vector<std::string> chosen;
    auto tray = Tray::create({.id = "voxlane-tray-change",
                              .icon_png = make_png(32),
                              .menu = {{"show", "Show Voxlane"}},
                              .on_menu_item = [&](const std::string& id) { chosen.push_back(id); }});
    ASSERT_TRUE(tray) << tray.error();
    ASSERT_TRUE(pump_until([&] { return !watcher.items().empty(); }));
    auto item = watcher.items().front();
    auto first_icon = host([&] { return watcher.item_property(item, "IconPixmap"); });
    ASSERT_TRUE(first_icon);
    // ARGB in network byte order: the opaque blue the icon was filled with.
    EXPECT_TRUE(first_icon->starts_with("[(32, 32, [0xff, 0x33, 0x66, 0xcc, 0xff,")) << first_icon->substr(0, 80);

    // The item is already registered and is not looked up again, so both changes must reach the
    // host through the same item. The id "show" stays with a new label, and "quit" is new.
    ASSERT_TRUE((*tray)->set_menu({{"show", "Voxlane anzeigen"}, {"quit", "Beenden"}}));
    ASSERT_TRUE((*tray)->set_icon(make_png(22)));
    std::vector<TrayMenuEntry> entries;
    // The old menu has one entry and the new one two, so the size tells them apart. A failed read
    // counts as empty and is tried again until the bound passes.
    ASSERT_TRUE(pump_until([&] {
        auto menu = host([&] { return watcher.read_menu(item); });
        entries = menu ? visible(*menu) : std::vector<TrayMenuEntry>{};
        return entries.size() == 2;
    }));
    EXPECT_EQ(entries[0].label, "Voxlane anzeigen");
    EXPECT_EQ(entries[1].label, "Beenden");
    auto second_icon = host([&] { return watcher.item_property(item, "IconPixmap"); });
    ASSERT_TRUE(second_icon);
    // The first icon was 32 pixels wide, so a size of 22 can only come from the second one.
    EXPECT_TRUE(second_icon->starts_with("[(22, 22, ")) << second_icon->substr(0, 80);

    // This entry was not in the menu given at creation, yet its click must reach the handler given
    // there.
    ASSERT_TRUE(host([&] { return watcher.click(item, entries[1].id); }));
    ASSERT_TRUE(pump_until([&] { return chosen.size() == 1; }));
    EXPECT_EQ(chosen.front(), "quit");
}

TEST_F(TrayTest, RefusesAnIconThatIsNotAPng) {
    // Only the start of the message is compared, since more text follows the colon.
    auto tray = Tray::create({.icon_png = "not a png", .menu = {{"quit", "Quit"}}});
    ASSERT_FALSE(tray);
    EXPECT_TRUE(tray.error().starts_with("The tray icon is not a readable PNG image: ")) << tray.error();
}
