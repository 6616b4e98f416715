// The context of the application in front: classification, the record's JSON, and the capture at a
// recording start on a desktop in memory.
#include "insertion/app_context.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <utility>
#include <vector>

#include "capture_fixture.h"
#include "insertion/app_lists.h"

namespace voxlane::insertion {
namespace {

// Checks how an application's name is turned into categories and list answers, how a context is
// written as JSON, and how a capture fills it from the window in front. The first tests call plain
// functions on tables of names. The later ones put a fake window in front with show, then read it
// with get_active_app_context or capture_full_context. A full capture also stores its context,
// monitor and taskbar inset, which the tests read back through getters. Those stored values and
// VIBE_CODING_ENABLED live outside the app object, so one test's values can reach the next unless
// they are reset or overwritten.
TEST(AppLists, ClassifiesWindowsMacAndLinuxNames) {
    struct Case {
        std::string app_id;
        bool is_browser;
        std::string context_category;
        std::string style_category;
    };
    const Case cases[] = {
        {"chrome.exe", true, "browser", "other"},
        {"OUTLOOK.EXE", false, "email", "email"},
        {"Code.exe", false, "editor", "code"},
        {"Teams.exe", false, "chat", "work"},
        {"ms-teams.exe", false, "chat", "work"},
        {"Slack.exe", false, "chat", "work"},
        {"WhatsApp.exe", false, "general", "personal"},
        {"notepad.exe", false, "general", "other"},
        {"com.apple.Safari", true, "browser", "other"},
        // Linux executables (and WM_CLASS classes) of the same applications.
        {"firefox-esr", true, "browser", "other"},
        {"chromium", true, "browser", "other"},
        {"chrome", true, "browser", "other"},
        {"Chromium", true, "browser", "other"},
        {"vivaldi-bin", true, "browser", "other"},
        {"code", false, "editor", "code"},
        {"sublime_text", false, "editor", "code"},
        {"nvim", false, "editor", "code"},
        {"thunderbird", false, "email", "email"},
        {"slack", false, "chat", "work"},
        {"Discord", false, "chat", "work"},
        {"telegram-desktop", false, "chat", "personal"},
        {"signal-desktop", false, "general", "personal"},
        {"zoom", false, "general", "work"},
        {"jetbrains-idea", false, "editor", "code"},
        {"google-chrome", true, "browser", "other"},
        // Linux names match whole: names that merely hold one are not that application.
        {"decoder", false, "general", "other"},
        {"zoomer", false, "general", "other"},
        {"vimdiff-helper", false, "general", "other"},
        {"chromedriver", false, "general", "other"},
        {"firefox-profile-tool", false, "general", "other"},
        {"jetbrains-", false, "general", "other"},
        // Nothing unrelated is swallowed.
        {"gedit", false, "general", "other"},
        {"gnome-calculator", false, "general", "other"},
        {"paste-target", false, "general", "other"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classify_app(c.app_id), (AppCategories{c.is_browser, c.context_category, c.style_category}))
            << c.app_id;
    }
}

// Absent names answer false in both paste lists. A bare name has to match whole: "code" counts as
// Electron, but "decoder", which contains it, does not.
TEST(AppLists, PasteListsAndOwnProgram) {
    EXPECT_TRUE(is_electron_app("Slack.exe"));
    EXPECT_TRUE(is_electron_app("code"));
    EXPECT_TRUE(is_electron_app("Postman"));
    EXPECT_FALSE(is_electron_app("firefox-esr"));
    EXPECT_FALSE(is_electron_app("decoder"));
    EXPECT_FALSE(is_electron_app("zoomer"));
    // The list's bare names match a bare executable name whole; dotted identifiers by containment.
    for (const auto& [app_id, electron] : std::vector<std::pair<std::string, bool>>{
             {"spotify", true}, {"spotifyd", false}, {"slack", true}, {"slackware-installer", false},
             {"notion", true}, {"xnotion", false}, {"com.spotify.client", true}, {"Spotify.exe", true}})
        EXPECT_EQ(is_electron_app(app_id), electron) << app_id;
    EXPECT_FALSE(is_electron_app(std::nullopt));
    EXPECT_TRUE(is_native_doc_app("com.microsoft.Word"));
    EXPECT_TRUE(is_native_doc_app("soffice.bin"));
    EXPECT_FALSE(is_native_doc_app("WINWORD.EXE"));  // the prefixes are not executable names
    EXPECT_TRUE(is_native_doc_app("libreoffice-writer"));
    EXPECT_FALSE(is_native_doc_app("xsoffice"));     // a whole name, not containment
    EXPECT_FALSE(is_native_doc_app("sofficer"));
    EXPECT_FALSE(is_native_doc_app(std::nullopt));
    // Letter case does not matter here, and the program is recognised by its bare name, with .exe,
    // with a suffix and as a dotted identifier.
    for (const std::string own : {"voxlane", "Voxlane.exe", "VOXLANE-IPC", "com.voxlane.app"})
        EXPECT_TRUE(is_voxlane_app_id(own)) << own;
    EXPECT_FALSE(is_voxlane_app_id("firefox"));

    // Lower-case .exe endings go first, however many there are, and .EXE endings after them. So
    // "a.EXE.exe.exe" becomes "a.EXE" and then "a", while "a.exe.EXE" stops at "a.exe" because the
    // lower-case step is already over. The mixed-case ".Exe" stays.
    const std::pair<std::string, std::string> names[] = {
        {"chrome.exe", "chrome"}, {"OUTLOOK.EXE", "OUTLOOK"}, {"App.Exe", "App.Exe"},
        {"a.EXE.exe.exe", "a"},   {"a.exe.EXE", "a.exe"},     {"firefox-esr", "firefox-esr"}};
    for (const auto& [id, name] : names) EXPECT_EQ(app_name_from_id(id), name) << id;
}

// The comparison is on the text, so key order counts, and an absent field has to appear as null
// instead of being left out.
TEST(AppContextJson, WritesAllTwelveKeysInOrderWithNulls) {
    EXPECT_EQ(to_json_text(AppContext{}),
              R"({"app_name":null,"app_id":null,"window_title":null,"url":null,"is_browser":false,)"
              R"("context_category":null,"style_category":null,"visible_text":null,"code_context":null,)"
              R"("detected_app_name":null,"domain":null,"favicon_path":null})");
    AppContext context;
    context.app_name = "code";
    context.app_id = "code";
    context.window_title = "main.rs \u2014 \"proj\"";
    context.is_browser = true;
    // The nested record follows the same rule: its absent naming convention is null, and its
    // symbols form an array.
    context.code_context = CodeContext{"rust", std::nullopt, {"Foo", "bar"}, "main.rs"};
    // A lone 0xff byte is not valid UTF-8. The writer has to put the replacement character in its
    // place and still produce the whole record.
    context.favicon_path = std::string("bad \xff byte");
    EXPECT_EQ(
        to_json_text(context),
        R"({"app_name":"code","app_id":"code","window_title":"main.rs — \"proj\"","url":null,)"
        R"("is_browser":true,"context_category":null,"style_category":null,"visible_text":null,)"
        R"("code_context":{"language":"rust","naming_convention":null,"symbols":["Foo","bar"],)"
        R"("file_path":"main.rs"},"detected_app_name":null,"domain":null,"favicon_path":"bad � byte"})");
}

using ActiveAppContext = CaptureFixture;

// Goes through the sources of the application's name in order: executable, window class, nothing.
// In the first window the two differ in their capital F, so the expected lower-case name shows
// that the executable wins.
TEST_F(ActiveAppContext, ReadsTheWindowInFront) {
    show(7, "firefox-esr", "Release notes \u2014 Mozilla Firefox", "Firefox-esr");
    auto context = get_active_app_context(app);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->app_id, "firefox-esr");
    EXPECT_EQ(context->app_name, "firefox-esr");
    EXPECT_EQ(context->detected_app_name, "firefox-esr");
    EXPECT_EQ(context->window_title, "Release notes \u2014 Mozilla Firefox");
    EXPECT_TRUE(context->is_browser);
    EXPECT_EQ(context->context_category, "browser");
    EXPECT_EQ(context->style_category, "other");
    EXPECT_EQ(context->url, std::nullopt);

    // A process that cannot be read: the window's class names the application.
    show(8, std::nullopt, "Inbox", "Thunderbird");
    EXPECT_EQ(get_active_app_context(app)->app_id, "Thunderbird");
    EXPECT_EQ(get_active_app_context(app)->style_category, "email");

    // Neither: no application, style "other", the title kept.
    show(9, std::nullopt, "Secret", std::nullopt);
    // An unknown name still gets the category "general", as gedit does in the table above. With no
    // name at all the category is absent, and only the style falls back to "other".
    context = get_active_app_context(app);
    EXPECT_EQ(context->app_id, std::nullopt);
    EXPECT_EQ(context->app_name, std::nullopt);
    EXPECT_EQ(context->detected_app_name, std::nullopt);
    EXPECT_EQ(context->context_category, std::nullopt);
    EXPECT_EQ(context->style_category, "other");
    EXPECT_EQ(context->window_title, "Secret");

    // No window in front, or one that vanished before it could be described: every field absent.
    foreground->active.reset();
    // Here even the style is absent, unlike the nameless window before. The result still has to be
    // a value: an error would not compare equal to an empty context.
    EXPECT_EQ(get_active_app_context(app), AppContext{});
    // No window was described under this handle, so looking it up finds nothing.
    foreground->active = 999;
    EXPECT_EQ(get_active_app_context(app), AppContext{});
}

// The limit counts UTF-16 units, not bytes or characters, although the titles are UTF-8 strings.
TEST_F(ActiveAppContext, CutsTheTitleTo511Utf16Units) {
    const std::string emoji = "\U0001F600";  // two UTF-16 units
    struct Case {
        std::string title;
        std::string kept;
    };
    // In the second row the emoji takes units 511 and 512, so the cut splits it and the remaining
    // half becomes U+FFFD, written as EF BF BD. In the third row it takes units 510 and 511, fits
    // whole, and only the "b" is dropped. The last row is short enough, but its invalid byte is
    // replaced all the same.
    const Case cases[] = {
        {std::string(600, 'a'), std::string(511, 'a')},
        {std::string(510, 'a') + emoji, std::string(510, 'a') + "\xEF\xBF\xBD"},
        {std::string(509, 'a') + emoji + "b", std::string(509, 'a') + emoji},
        {std::string(300, 'a') + "\xff", std::string(300, 'a') + "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        show(5, "gedit", c.title);
        EXPECT_EQ(get_active_app_context(app)->window_title, c.kept);
    }
    // An empty title is reported as absent, not as an empty string.
    show(5, "gedit", "");
    EXPECT_EQ(get_active_app_context(app)->window_title, std::nullopt);
}

TEST_F(ActiveAppContext, NoDisplayIsPlatformNotSupported) {
    // Unlike the fixture's app, this one has no ForegroundWindow registered, so the calls cannot
    // fall back on the fake.
    framework::App bare;
    ::unsetenv("DISPLAY");
    auto context = get_active_app_context(bare);
    ASSERT_FALSE(context);
    EXPECT_EQ(context.error().display(), "Platform not supported");
    EXPECT_EQ(save_frontmost_app(bare).error().display(), "Platform not supported");
    // The full capture does not pass the error on: it returns no context and leaves the reason in
    // the log.
    EXPECT_EQ(capture_full_context(bare), std::nullopt);
    EXPECT_TRUE(logged("Failed to get app context: Platform not supported"));
}

using FullCapture = CaptureFixture;

TEST_F(FullCapture, StoresTheContextAndTheMonitorUnderTheWindow) {
    // A second monitor at 150 % with a 72-pixel bottom panel, holding the window's centre.
    backend.window_system.others.push_back(
        {"right", {{1920, 0}, {2880, 1620}}, {{1920, 0}, {2880, 1548}}, 1.5});
    show(21, "code", "main.rs - proj - Visual Studio Code");
    // Has to follow show, which puts the centre at 960,540 on the primary monitor. The x of 3000
    // lies between 1920 and 4800, the span of the second monitor.
    foreground->windows[21].centre = framework::Point{3000, 800};
    auto context = capture_full_context(app);
    ASSERT_TRUE(context);
    EXPECT_EQ(get_captured_context(), context);
    // The scale comes first, then the position and size of the full monitor rather than of its
    // work area.
    EXPECT_EQ(get_captured_monitor_info(), (CapturedMonitorInfo{1.5, 1920, 0, 2880, 1620}));
    // The inset is in logical pixels: 1620 - 1548 = 72 physical pixels, divided by the scale of
    // 1.5, gives 48.
    EXPECT_EQ(get_captured_taskbar_inset(), (TaskbarInset{48.0, true}));
    EXPECT_TRUE(logged(
        "Windows monitor: full=(1920,0 2880x1620), work_bottom=1548, taskbar=72px (48logical), scale=1.5"));
    // SetUp switched the flag off, so even an editor's title that names a source file yields no
    // code context.
    EXPECT_TRUE(logged("Vibe coding disabled - skipping visible text and code context capture"));
    EXPECT_EQ(context->code_context, std::nullopt);

    // A panel at the side: no bottom inset. A window without a centre: the primary monitor.
    foreground->windows[21].centre.reset();
    // The work area is 40 pixels narrower but still 1080 high, so 1080 - 1080 leaves a bottom
    // inset of 0 and the flag is false.
    backend.window_system.primary->work_area = {{0, 0}, {1880, 1080}};
    ASSERT_TRUE(capture_full_context(app));
    EXPECT_EQ(get_captured_monitor_info(), (CapturedMonitorInfo{1.0, 0, 0, 1920, 1080}));
    EXPECT_EQ(get_captured_taskbar_inset(), (TaskbarInset{0.0, false}));
}

TEST_F(FullCapture, VibeCodingAddsTheCodeContextOfEditorsFromTheTitle) {
    // This flag is shared by the whole process. It is switched off again at the end, and SetUp
    // does the same before the next test if an assertion ends this one early.
    VIBE_CODING_ENABLED.store(true);
    show(22, "code", "main.rs - proj - Visual Studio Code");
    auto context = capture_full_context(app);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->visible_text, std::nullopt);
    // The file name in the title gives both the path and, from its extension, the language. The
    // naming convention stays absent and the symbols stay empty.
    EXPECT_EQ(context->code_context, (CodeContext{"rust", std::nullopt, {}, "main.rs"}));
    // Missing visible text is logged and does not stop the capture: the code context is still
    // built from the title.
    EXPECT_TRUE(logged("Could not get visible text from Some(\"code\"): No text content available"));
    EXPECT_TRUE(
        logged("Captured full context: app=Some(\"code\"), category=Some(\"editor\"), url=None, "
               "has_code_context=true"));
    EXPECT_EQ(get_captured_context()->code_context, context->code_context);

    // Not an editor: no code context.
    show(23, "firefox", "main.rs - Firefox");
    EXPECT_EQ(capture_full_context(app)->code_context, std::nullopt);
    VIBE_CODING_ENABLED.store(false);
}

TEST_F(FullCapture, OwnWindowAndEmptyDesktop) {
    // This capture fills the stored values first. Without it, the checks for absent values below
    // could pass without anything having been cleared.
    show(24, "gedit", "notes.txt");
    ASSERT_TRUE(capture_full_context(app));

    show_own(25);
    // Skipping our own window also drops what the previous capture stored, so no stale context or
    // monitor is left to read.
    EXPECT_EQ(capture_full_context(app), std::nullopt);
    EXPECT_EQ(get_captured_context(), std::nullopt);
    EXPECT_EQ(get_captured_monitor_info(), std::nullopt);
    EXPECT_EQ(get_captured_taskbar_inset(), std::nullopt);
    EXPECT_TRUE(logged("capture_full_context: Voxlane is foreground (PID check), skipping context capture"));

    // Nothing in front: an empty context, stored, on the primary monitor.
    foreground->active.reset();
    auto context = capture_full_context(app);
    // An empty desktop gives a context with empty fields, whereas our own window gives none, so a
    // caller can tell the two apart.
    EXPECT_EQ(context, AppContext{});
    EXPECT_EQ(get_captured_context(), AppContext{});
    EXPECT_EQ(get_captured_monitor_info(), (CapturedMonitorInfo{1.0, 0, 0, 1920, 1080}));
    // 1080 - 1040 = 40 pixels at scale 1.0.
    EXPECT_EQ(get_captured_taskbar_inset(), (TaskbarInset{40.0, true}));
}

}  // namespace
}  // namespace voxlane::insertion
