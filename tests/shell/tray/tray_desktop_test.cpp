// The tray of the real program as a panel sees it: menu read over D-Bus, Show and Quit chosen.
#include <gtest/gtest.h>

#include <memory>

#include "fakes/sni_watcher/status_notifier_watcher.h"
#include "shell/support/running_program.h"
#include "shell/support/x_client.h"

namespace voxlane::testing {
namespace {

using test::StatusNotifierWatcher;
using test::TrayItemAddress;
using test::TrayMenuEntry;

// Hidden entries are dropped so that the counts and indexes in the tests mean the entries a user
// would see.
std::vector<TrayMenuEntry> visible(std::vector<TrayMenuEntry> entries) {
    std::erase_if(entries, [](const TrayMenuEntry& e) { return !e.visible; });
    return entries;
}

// The watcher runs before a test starts the program, so the program finds a tray host from its
// first moment. Programs are locals of the tests, so they are stopped before m_dir removes their
// data folder.
class Tray : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_display.connected()) << "no X display";
        ASSERT_TRUE(m_watcher.start());
    }

    std::unique_ptr<RunningProgram> start(std::map<std::string, std::optional<std::string>> env) {
        // emplace leaves an existing key alone, so a test that passes its own XDG_DATA_HOME keeps
        // it.
        env.emplace("XDG_DATA_HOME", (m_dir.path() / "data").string());
        auto program = std::make_unique<RunningProgram>(RunningProgram::Options{.env = env});
        return program;
    }

    // The program's tray item, once it has registered.
    std::optional<TrayItemAddress> item_after(std::size_t known) {
        // `known` is the number of items before the program started; the newest item is taken once
        // the list has grown past it.
        if (!eventually([&] { return m_watcher.items().size() > known; })) return std::nullopt;
        return m_watcher.items().back();
    }

    std::vector<TrayMenuEntry> menu_of(const TrayItemAddress& item) {
        auto menu = m_watcher.read_menu(item);
        // A failed read is recorded here and gives an empty list, so the caller's check of the
        // size then ends the test.
        EXPECT_TRUE(menu) << menu.error();
        return menu ? visible(*menu) : std::vector<TrayMenuEntry>{};
    }

    TempDir m_dir;
    XClient m_display;
    StatusNotifierWatcher m_watcher;
};

// The first case lets LANGUAGE decide. The second removes LANGUAGE, LC_ALL and LC_MESSAGES, which
// the test's own environment may hold, so that LANG decides. The third asks for French and expects
// the English labels.
TEST_F(Tray, MenuLabelsFollowTheLanguage) {
    struct Case {
        std::map<std::string, std::optional<std::string>> env;
        const char *show, *check, *quit;
    } cases[] = {
        {{{"LANGUAGE", "pt_BR:en"}, {"LANG", "pt_BR.UTF-8"}},
         "Mostrar Voxlane",
         "Verificar atualizações",
         "Sair do Voxlane"},
        {{{"LANGUAGE", std::nullopt},
          {"LC_ALL", std::nullopt},
          {"LC_MESSAGES", std::nullopt},
          {"LANG", "de_DE.UTF-8"}},
         "Voxlane anzeigen",
         "Nach Updates suchen",
         "Voxlane beenden"},
        {{{"LANGUAGE", "fr_FR"}, {"LANG", "fr_FR.UTF-8"}},
         "Show Voxlane",
         "Check for Updates",
         "Quit Voxlane"},
    };
    for (const auto& c : cases) {
        // Counted before the start: an item that registered quickly would otherwise be in the
        // count already, and the wait for a further one would run to its bound.
        const auto known = m_watcher.items().size();
        auto program = start(c.env);
        auto item = item_after(known);
        ASSERT_TRUE(item) << program->stderr_text();
        EXPECT_EQ(m_watcher.item_property(*item, "Title"), "Voxlane - Voice Dictation");
        const auto entries = menu_of(*item);
        ASSERT_EQ(entries.size(), 4u) << c.show;
        EXPECT_EQ(entries[0].label, c.show);
        EXPECT_EQ(entries[1].label, c.check);
        EXPECT_EQ(entries[2].type, "separator");
        EXPECT_EQ(entries[3].label, c.quit);
        for (const auto& e : entries) EXPECT_TRUE(e.enabled) << e.label;
        // The cases share one data folder, so each program is ended before the next one starts.
        program->stop();
    }
}

TEST_F(Tray, ClosingHidesMainAndShowBringsItBack) {
    auto program = start({{"LANGUAGE", "en_US"}});
    auto item = item_after(0);
    ASSERT_TRUE(item) << program->stderr_text();
    XClient::WindowId main = 0;
    // The lambda keeps the window id in `main`; the later steps follow this same window through
    // hiding and showing.
    ASSERT_TRUE(eventually([&] { return (main = m_display.find(program->pid(), "Voxlane")) != 0; }));
    ASSERT_TRUE(eventually([&] { return m_display.viewable(main); }));
    // The window must have gained the focus before it is closed, so that there is a focus to lose.
    ASSERT_TRUE(program->wait_for_stderr("Voxlane window focus changed: true")) << program->stderr_text();

    m_display.request_close(main);
    ASSERT_TRUE(program->wait_for_stderr(
        "INFO voxlane_desktop_lib] Main window hidden (app still running in menu bar)"))
        << program->stderr_text();
    EXPECT_TRUE(eventually([&] { return !m_display.viewable(main); }));
    EXPECT_TRUE(program->wait_for_stderr(
        "INFO voxlane_desktop_lib::app_context] Voxlane window focus changed: false"));
    // No exit code within 200 ms is the wanted result here; even an exit with 0 would fail the
    // check.
    EXPECT_FALSE(program->wait_exit(std::chrono::milliseconds(200))) << "the program ended on close";

    const auto entries = menu_of(*item);
    ASSERT_EQ(entries.size(), 4u);
    // The log already holds a "focus changed: true" line from the start. Searching from this
    // length on accepts only a new one, which wait_for_stderr can't do because it looks through
    // the whole text.
    const auto before = program->stderr_text().size();
    ASSERT_TRUE(m_watcher.click(*item, entries[0].id));
    EXPECT_TRUE(eventually([&] { return m_display.viewable(main); }));
    EXPECT_TRUE(eventually([&] {
        return program->stderr_text().find("Voxlane window focus changed: true", before) != std::string::npos;
    }));

    // A left click on the icon brings the hidden window back as well.
    m_display.request_close(main);
    ASSERT_TRUE(eventually([&] { return !m_display.viewable(main); }));
    // Marked anew, since the menu click has added its own focus line by now.
    const auto hidden = program->stderr_text().size();
    ASSERT_TRUE(m_watcher.activate(*item));
    EXPECT_TRUE(eventually([&] { return m_display.viewable(main); }));
    EXPECT_TRUE(eventually([&] {
        return program->stderr_text().find("Voxlane window focus changed: true", hidden) != std::string::npos;
    }));

    // The ids come from the menu read before the window was hidden and shown, so they have to stay
    // valid across both.
    ASSERT_TRUE(m_watcher.click(*item, entries[3].id));
    EXPECT_EQ(program->wait_exit(), 0);
}

// No panel with a tray on the bus: the program starts all the same and the log says why there is no icon.
TEST(TrayWithoutHost, TheProgramRunsAndSaysSo) {
    // Declared before the program, so the folder is removed only after the program has been
    // stopped.
    TempDir dir;
    XClient display;
    ASSERT_TRUE(display.connected()) << "no X display";
    RunningProgram program(RunningProgram::Options{
        .env = {{"LANGUAGE", "en_US"}, {"XDG_DATA_HOME", (dir.path() / "data").string()}}});
    EXPECT_TRUE(program.wait_for_stderr("[Tray] No StatusNotifier host is running: the tray icon is not shown "
                                        "until a panel with a tray starts"))
        << program.stderr_text();
    EXPECT_TRUE(eventually([&] { return display.find(program.pid(), "Voxlane") != 0; }));
    // Its start runs to the end without a tray, and the program is still there after it.
    EXPECT_TRUE(program.wait_for_stderr("[Warmup] System warmup complete in ")) << program.stderr_text();
    // Asked after the warmup line, so an exit during the start would show here.
    EXPECT_TRUE(program.running()) << "the program ended without a tray";
}

}  // namespace
}  // namespace voxlane::testing
