// Saving the window in front at a recording start and handing the foreground back to it, on a desktop
// in memory; and the focus and context commands through the program's command table.
#include "insertion/focus_restore.h"

#include <gtest/gtest.h>

#include "capture_fixture.h"
#include "shell/invoke_handler.h"

namespace voxlane::insertion {
namespace {

class FocusRestore : public CaptureFixture {
  protected:
    // Separates the two ways of not restoring: an error is recorded as a test failure here, while
    // false comes back to the test as the ordinary answer that no window was given the foreground.
    bool restore() {
        auto restored = restore_focus(app);
        EXPECT_TRUE(restored);
        return restored.value_or(false);
    }
};

// Walks one recording through save, restore and a second restore. The saved state has two parts,
// application and window, and only the window is consumed.
TEST_F(FocusRestore, SaveThenRestoreHandsTheForegroundBackOnce) {
    show(0x2a00007, "firefox-esr", "Mail - Firefox");
    ASSERT_TRUE(save_frontmost_app(app));
    EXPECT_FALSE(WAS_RECORDING_STARTED_IN_VOXLANE.load());
    EXPECT_TRUE(logged("Saved foreground HWND: 0x2a00007"));
    EXPECT_EQ(get_saved_hwnd(), 0x2a00007u);

    // Another window has to be in front before the restore, or the active handle would be right
    // without any switch.
    show(0x3000001, "gedit", "notes");
    EXPECT_TRUE(restore());
    EXPECT_EQ(foreground->active, 0x2a00007u);
    EXPECT_TRUE(logged("restore_focus: SetForegroundWindow result=BOOL(1) (attached=false)"));
    EXPECT_EQ(get_saved_hwnd(), std::nullopt);
    // The window is already active, so the first look succeeds and the logged wait is 0 ms.
    EXPECT_TRUE(verify_hwnd_focus(app, 0x2a00007, 500));
    EXPECT_TRUE(logged("HWND focus verified in 0ms"));

    // The application stays saved, the window is used up.
    logs.clear();
    // The saved application carries this call past the "no saved app" exit; it then stops at the
    // missing window. The request list still holds one entry, so nothing was asked of the desktop.
    EXPECT_FALSE(restore());
    EXPECT_TRUE(logged("restore_focus: SAVED_APP_BUNDLE_ID=Some(\"firefox-esr\")"));
    EXPECT_TRUE(logged("restore_focus: activating app 'firefox-esr'"));
    EXPECT_TRUE(logged("restore_focus: No saved HWND for Windows focus restoration"));
    EXPECT_EQ(foreground->activated.size(), 1u);
}

// Each answer in a row serves one foreground request. When the first is false, one more is made,
// and its answer decides the result.
TEST_F(FocusRestore, ARefusedRequestIsRetriedOnce) {
    struct Case {
        std::deque<bool> answers;
        bool restored;
        std::vector<std::string> records;
    };
    // The "result" record keeps the first answer, BOOL(0), even in the row where the retry
    // succeeds; the outcome of the second request is in the "retry" record.
    const Case cases[] = {
        {{false, true},
         true,
         {"restore_focus: SetForegroundWindow retry=BOOL(1)",
          "restore_focus: SetForegroundWindow result=BOOL(0) (attached=false)"}},
        {{false, false},
         false,
         {"restore_focus: SetForegroundWindow retry=BOOL(0)",
          "restore_focus: SetForegroundWindow result=BOOL(0) (attached=false)"}},
    };
    for (const auto& c : cases) {
        logs.clear();
        // The cases share one fixture, so requests and records of the previous case must go before
        // this one is counted.
        foreground->activated.clear();
        show(41, "slack", "general");
        ASSERT_TRUE(save_frontmost_app(app));
        show(42, "gedit", "notes");
        // Copied from the table just before the restore, so both answers are there for its two
        // requests.
        foreground->activate_answers = c.answers;
        EXPECT_EQ(restore(), c.restored);
        // Two requests for window 41 and no third, also when both are refused.
        EXPECT_EQ(foreground->activated, (std::vector<Handle>{41, 41}));
        for (const auto& record : c.records) EXPECT_TRUE(logged(record)) << record;
        // A refused restore uses up the saved window as well, so a later call cannot bring it
        // forward unexpectedly.
        EXPECT_EQ(get_saved_hwnd(), std::nullopt);
    }
}

// Each save replaces what an earlier one kept: the restore never switches to a window of an earlier
// recording.
TEST_F(FocusRestore, ASaveForgetsTheEarlierRecordingsWindow) {
    struct Case {
        const char* name;
        std::function<void(FocusRestore&)> second_start;
        bool in_voxlane;
    };
    // Three starts with no window to come back to: an empty desktop, a window whose application is
    // unknown, and our own window. Only the last sets the flag for a recording begun in Voxlane.
    const Case cases[] = {
        {"nothing in front", [](FocusRestore& t) { t.foreground->active.reset(); }, false},
        {"a window without an application",
         [](FocusRestore& t) { t.show(52, std::nullopt, "untitled", std::nullopt); }, false},
        {"our own window", [](FocusRestore& t) { t.show_own(53); }, true},
    };
    for (const auto& c : cases) {
        foreground->activated.clear();
        show(51, "code", "main.rs - proj");
        // Window 51 is what must be forgotten; without this save, the checks after the second one
        // would pass for lack of anything stored.
        ASSERT_TRUE(save_frontmost_app(app));
        c.second_start(*this);
        // Finding nothing to save still counts as success, so the caller's recording start is not
        // held up by an error.
        ASSERT_TRUE(save_frontmost_app(app)) << c.name;
        EXPECT_EQ(WAS_RECORDING_STARTED_IN_VOXLANE.load(), c.in_voxlane) << c.name;
        EXPECT_EQ(get_saved_hwnd(), std::nullopt) << c.name;
        EXPECT_FALSE(restore()) << c.name;
        EXPECT_TRUE(foreground->activated.empty()) << c.name;
    }
    // The loop does not clear the logs, so the records of all three cases can be looked up here.
    EXPECT_TRUE(
        logged("save_frontmost_app: Voxlane is frontmost (confirmed via platform API), clearing saved app"));
    EXPECT_TRUE(logged("restore_focus: No saved app - Voxlane was likely focused, NOT switching focus"));
    EXPECT_TRUE(logged("No frontmost app found to save for focus restoration"));
}

TEST_F(FocusRestore, ClearForgetsBothAndVerifyTimesOut) {
    show(61, "thunderbird", "Inbox");
    ASSERT_TRUE(save_frontmost_app(app));
    // The log says had_value=true because an application was saved. Clearing drops it together
    // with the window, unlike a restore, which keeps the application.
    clear_saved_app();
    EXPECT_TRUE(logged("clear_saved_app: cleared (had_value=true)"));
    EXPECT_EQ(get_saved_hwnd(), std::nullopt);
    EXPECT_FALSE(restore());

    // Window 61 is still in front, yet a limit of 0 ms gives false: the time limit is applied
    // before the window is looked at. Callers need a positive limit to get a true answer.
    EXPECT_FALSE(verify_hwnd_focus(app, 61, 0));
    EXPECT_TRUE(logged("HWND focus verification timed out after 0ms"));
    EXPECT_FALSE(verify_hwnd_focus(app, 99, 30));
    EXPECT_TRUE(logged("HWND focus verification timed out after 30ms"));
}

// Runs commands by name through the program's table, over the in-memory desktop, so that the JSON
// text and error strings a page would receive can be compared.
class ContextCommands : public CaptureFixture {
  protected:
    struct Outcome {
        std::optional<std::string> ok;
        std::optional<std::string> err;
    };
    // The callback writes into a local variable by reference, so this suits commands that reply
    // before dispatch returns. A command that has not replied by then leaves both fields empty.
    Outcome call(const std::string& name) {
        Outcome out;
        framework::Reply reply([&](std::expected<framework::Json, std::string> r) {
            if (r)
                out.ok = r->dump();
            else
                out.err = r.error();
        });
        EXPECT_TRUE(
            table.dispatch(app, framework::Invocation{"main", name, framework::Json::object()}, reply));
        return out;
    }
    shell::command::CommandTable table = shell::build_command_table();
};

TEST_F(ContextCommands, RestoreFocusSmartFallsBackToTheMainWindow) {
    // The window system owns the fake; the reference stays valid until "main" is removed further
    // down, and is not used after that.
    auto& main = backend.window_system.add(std::make_unique<test::FakeWindow>("main"));
    // Dictation started in our own window: the main window gets the focus.
    show_own(71);
    EXPECT_EQ(call("save_focus").ok, "null");
    EXPECT_EQ(call("was_recording_in_voxlane").ok, "true");
    EXPECT_EQ(call("restore_focus_smart").ok, "true");
    EXPECT_TRUE(main.focused);
    EXPECT_TRUE(logged("Refocused Voxlane main window after in-app dictation"));

    // Started elsewhere, nothing to restore: false, and nothing is focused.
    show(72, std::nullopt, "untitled", std::nullopt);
    EXPECT_EQ(call("save_focus").ok, "null");
    // Reset after the earlier step focused it, so that a false below means this call left the
    // window alone.
    main.focused = false;
    logs.clear();
    EXPECT_EQ(call("restore_focus_smart").ok, "false");
    EXPECT_FALSE(main.focused);
    EXPECT_EQ(logs.records().back().message, "  - No focus action taken");

    // Started in our window, but the main window is gone.
    show_own(73);
    EXPECT_EQ(call("save_focus").ok, "null");
    // The flag still says the recording began in our window, but there is no window to focus. The
    // command answers false instead of an error.
    backend.window_system.remove("main");
    EXPECT_EQ(call("restore_focus_smart").ok, "false");
    EXPECT_TRUE(logged("  - Main window not found!"));

    // Started in another application: its window comes back.
    show(74, "slack", "general");
    EXPECT_EQ(call("save_focus").ok, "null");
    show(75, "gedit", "notes");
    EXPECT_EQ(call("restore_focus_smart").ok, "true");
    EXPECT_EQ(foreground->active, 74u);
    // The smart restore handed window 74 back and used it up, so the plain restore answers false.
    EXPECT_EQ(call("restore_focus").ok, "false");
    EXPECT_EQ(call("clear_saved_focus").ok, "null");
}

TEST_F(ContextCommands, ContextCommandsAnswerTheRecord) {
    show(81, "thunderbird", "Inbox - Mail");
    const auto reply = call("get_app_context");
    ASSERT_TRUE(reply.ok);
    // The key order is the record's own (checked with its JSON); here the values.
    EXPECT_EQ(framework::Json::parse(*reply.ok),
              framework::Json::parse(
                  R"({"app_name":"thunderbird","app_id":"thunderbird","window_title":"Inbox - Mail",
                  "url":null,"is_browser":false,"context_category":"email","style_category":"email",
                  "visible_text":null,"code_context":null,"detected_app_name":"thunderbird","domain":null,
                  "favicon_path":null})"));
    // Capturing our own window empties the stored record, and the command turns that into an
    // error, not a null result.
    show_own(82);
    (void)capture_full_context(app);
    EXPECT_EQ(call("get_captured_context").err, "No context captured");
}

}  // namespace
}  // namespace voxlane::insertion
