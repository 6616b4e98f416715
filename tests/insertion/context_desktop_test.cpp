// The context capture and the focus hand-back on the test desktop, with paste-target windows in
// their own processes (copies under list names stand for the applications of the lists), and the
// focus and context commands of the real program through voxlane-ipc.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <memory>

#include "framework/app.h"
#include "framework/process_flags.h"
#include "insertion/captured_monitor.h"
#include "insertion/context_capture.h"
#include "insertion/focus_restore.h"
#include "tools/ipc_client.h"
#include "tools/rig.h"
// xcb after GoogleTest, like every X header.
#include <xcb/xcb.h>

namespace voxlane::insertion {
namespace {

namespace fs = std::filesystem;
using testing::PasteTarget;

// paste-target copied under another executable name.
std::string tool_named(const std::string& name) {
    // The directory carries the process id, so two test runs at once do not write over each
    // other's copies. The name of the copy is what matters to the capture: a copy called "firefox"
    // is expected to come back with the app_id "firefox".
    const fs::path dir = fs::temp_directory_path() / ("voxlane-context-tools-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path copy = dir / name;
    // Without overwrite_existing, copy_file throws when the name was already copied earlier in
    // this process.
    fs::copy_file(VOXLANE_PASTE_TARGET_PATH, copy, fs::copy_options::overwrite_existing);
    return copy.string();
}

// Runs one window per case, brings it to the front, captures, and compares both what the capture
// returns and what it leaves stored for get_captured_context.
TEST(ContextDesktop, CaptureNamesTheApplicationInFront) {
    framework::App app;
    struct Case {
        std::string program;
        std::string title;
        std::string app_id;
        bool is_browser;
        std::string context_category;
        std::string style_category;
        std::string detected_app_name;
        bool has_code_context;
    };
    // The two browser rows take their detected name from the title: "Inbox (3) - Gmail - Mozilla
    // Firefox" gives "Gmail", and "Weekly Planning - Chromium" gives "Weekly Planning". The other
    // rows fall back to the app_id. The style category is separate from the context category:
    // slack is "chat" in one and "work" in the other.
    const Case cases[] = {
        {VOXLANE_PASTE_TARGET_PATH, "Notes - Editor", "paste-target", false, "general", "other",
         "paste-target", false},
        {tool_named("firefox"), "Inbox (3) - Gmail - Mozilla Firefox", "firefox", true, "browser", "other",
         "Gmail", false},
        {tool_named("chromium"), "Weekly Planning - Chromium", "chromium", true, "browser", "other",
         "Weekly Planning", false},
        {tool_named("code"), "main.rs - proj - Visual Studio Code", "code", false, "editor", "code", "code",
         true},
        {tool_named("thunderbird"), "Inbox - Mail", "thunderbird", false, "email", "email", "thunderbird",
         false},
        {tool_named("slack"), "general - Acme", "slack", false, "chat", "work", "slack", false},
    };
    // A process-wide switch, set before the first capture because the "code" row expects a code
    // context, and put back after the loop for the tests that follow.
    VIBE_CODING_ENABLED.store(true);
    for (const auto& c : cases) {
        PasteTarget target(c.title, c.program);
        ASSERT_TRUE(target.activate()) << c.program;
        auto context = capture_full_context(app);
        ASSERT_TRUE(context) << c.program;
        EXPECT_EQ(context->app_id, c.app_id);
        EXPECT_EQ(context->app_name, c.app_id);
        EXPECT_EQ(context->window_title, c.title);
        EXPECT_EQ(context->is_browser, c.is_browser) << c.program;
        EXPECT_EQ(context->context_category, c.context_category) << c.program;
        EXPECT_EQ(context->style_category, c.style_category) << c.program;
        // Checked by presence alone; four of the titles hold " - " as well, but the editor row is
        // the one that yields a code context.
        EXPECT_EQ(context->code_context.has_value(), c.has_code_context) << c.program;
        // The capture also stores its record; reading it back shows that the stored copy carries
        // the detected name.
        auto read_back = get_captured_context();
        ASSERT_TRUE(read_back);
        EXPECT_EQ(read_back->detected_app_name, c.detected_app_name) << c.program;
    }
    VIBE_CODING_ENABLED.store(false);
}

TEST(ContextDesktop, OurOwnWindowGivesNothing) {
    framework::App app;
    PasteTarget other("Notes - Editor");
    ASSERT_TRUE(other.activate());
    // This capture fills the stored record first. Otherwise the empty results at the end would
    // hold even if our own window cleared nothing.
    ASSERT_TRUE(capture_full_context(app));

    // A window of this very process, with the properties a toolkit sets.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // xcb_connect does not return null on failure, so the connection has to be asked for its error
    // state.
    ASSERT_FALSE(xcb_connection_has_error(c));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t own = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, own, screen->root, 40, 40, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    // The 0 for only_if_exists makes the server create a missing atom, so the reply names a usable
    // one. XCB allocates replies with malloc, hence free as the deleter.
    auto intern = [&](const char* name) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(strlen(name)), name),
                                  nullptr),
            free);
        return reply->atom;
    };
    const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    // The array is zeroed and gethostname gets one byte less than its size, so the strlen below
    // finds a terminator even if the name was cut short.
    char host[HOST_NAME_MAX + 1] = {};
    gethostname(host, sizeof host - 1);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, own, intern("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    // A process id identifies a process only on its own host, so the window states both. The
    // format is 8 bits here, so the length counts bytes; the id above is one 32-bit item.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, own, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(strlen(host)), host);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, own, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 7, "Voxlane");
    xcb_map_window(c, own);
    // XCB buffers requests. xdotool speaks to the server over its own connection and would not
    // find a window whose mapping is still waiting here.
    xcb_flush(c);
    ASSERT_TRUE(PasteTarget::wait_until(
        [&] {
            // The activation is asked for again on every poll, since the window manager may not
            // have taken charge of the new window when the first request arrives.
            testing::xdotool({"windowactivate", std::to_string(own)});
            return testing::active_window() == own;
        },
        std::chrono::seconds(20)));

    // The capture has to return nothing and also forget the earlier window's record, together with
    // its monitor and taskbar inset.
    EXPECT_EQ(capture_full_context(app), std::nullopt);
    EXPECT_EQ(get_captured_context(), std::nullopt);
    EXPECT_EQ(get_captured_monitor_info(), std::nullopt);
    EXPECT_EQ(get_captured_taskbar_inset(), std::nullopt);
    xcb_disconnect(c);
}

TEST(ContextDesktop, RestoreHandsTheFocusBack) {
    framework::App app;
    // Held by pointer so that the window can be closed halfway through the test, while the second
    // one lives to the end.
    auto first = std::make_unique<PasteTarget>("Report - Editor");
    PasteTarget second("Draft - Editor");
    ASSERT_TRUE(first->activate());
    ASSERT_TRUE(save_frontmost_app(app));
    EXPECT_EQ(get_saved_hwnd(), first->window_id());

    ASSERT_TRUE(second.activate());
    // Only a held true compares equal, so an error fails this line just as false would.
    EXPECT_EQ(restore_focus(app), true);
    // The window manager changes the focus some time after the request, so the check waits up to
    // 10000 ms.
    EXPECT_TRUE(verify_hwnd_focus(app, first->window_id(), 10000));
    EXPECT_TRUE(first->wait_active());
    EXPECT_EQ(restore_focus(app), false);  // the window is used up

    // The saved window closes before the hand-back: nothing breaks, and the focus stays elsewhere.
    ASSERT_TRUE(save_frontmost_app(app));
    ASSERT_TRUE(second.activate());
    // The id is copied out while the object still exists; it is needed once more after the reset.
    const auto closed = first->window_id();
    first.reset();
    // The request goes to the window manager, which ignores a window that is gone.
    EXPECT_TRUE(restore_focus(app).has_value());
    // This wait is expected to run out, so its limit is a short 300 ms.
    EXPECT_FALSE(verify_hwnd_focus(app, closed, 300));
    EXPECT_TRUE(second.wait_active());
    // The saved window is used up by the attempt, whether or not it could come to the front.
    EXPECT_EQ(get_saved_hwnd(), std::nullopt);
}

TEST(ContextDesktop, CommandsThroughTheProgram) {
    const fs::path dir = fs::temp_directory_path() / ("voxlane-context-ipc-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left, so the program starts without
    // old settings.
    fs::remove_all(dir);
    fs::create_directories(dir / "config");
    testing::IpcClient ipc({{"XDG_DATA_HOME", (dir / "data").string()},
                            {"XDG_CONFIG_HOME", (dir / "config").string()},
                            {"HOME", dir.string()}});
    EXPECT_EQ(ipc.call("get_overlay_size").text, "[400,300]");  // the program's windows are up

    PasteTarget target("Draft - Notes");
    PasteTarget other("Scratch - Notes");
    ASSERT_TRUE(target.activate());
    const auto context = ipc.call("get_app_context").value();
    EXPECT_EQ(context["app_id"], "paste-target");
    EXPECT_EQ(context["window_title"], "Draft - Notes");
    EXPECT_EQ(context["style_category"], "other");
    // Fields without a value stay in the object as null, so the count does not depend on the
    // window in front.
    EXPECT_EQ(context.size(), 12u);

    EXPECT_EQ(ipc.call("save_focus").text, "null");
    EXPECT_EQ(ipc.call("was_recording_in_voxlane").text, "false");
    // get_app_context and save_focus have both run by now, and neither leaves a captured record
    // behind.
    EXPECT_EQ(ipc.call("get_captured_context").err, "No context captured");
    EXPECT_EQ(ipc.call("get_style_for_current_context").err, "No context captured");

    ASSERT_TRUE(other.activate());
    EXPECT_EQ(ipc.call("restore_focus_smart").text, "true");
    EXPECT_TRUE(target.wait_active());
    // The smart restore above already used up the saved window, so the plain one has nothing left
    // to hand back.
    EXPECT_EQ(ipc.call("restore_focus").text, "false");
    EXPECT_EQ(ipc.call("clear_saved_focus").text, "null");
    EXPECT_EQ(ipc.call("restore_focus_smart").text, "false");
    ipc.close_input();
    // The program must have ended before its directories are removed below, or it could still
    // write into them.
    EXPECT_TRUE(ipc.wait_exit(std::chrono::seconds(30)));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace voxlane::insertion
