// The main window of the real program: closing hides it, focus changes are logged.
#include <gtest/gtest.h>

#include "shell/support/running_program.h"
#include "shell/support/x_client.h"

namespace voxlane::testing {
namespace {

// Each step waits for the one before it: the window is found, viewable and focused before it is
// closed, so the later loss of focus has a gain to follow.
TEST(MainWindow, ClosingHidesItAndTheProgramGoesOn) {
    XClient x;
    ASSERT_TRUE(x.connected()) << "no X display";
    TempDir dir;
    RunningProgram program({.env = {{"XDG_DATA_HOME", dir.path().string()}}});
    XClient::WindowId main = 0;
    ASSERT_TRUE(eventually([&] { return (main = x.find(program.pid(), "Voxlane")) != 0; }))
        << program.stderr_text();
    ASSERT_TRUE(eventually([&] { return x.viewable(main); }));
    ASSERT_TRUE(
        program.wait_for_stderr("INFO voxlane_desktop_lib::app_context] Voxlane window focus changed: true"))
        << program.stderr_text();

    x.request_close(main);
    ASSERT_TRUE(program.wait_for_stderr(
        "INFO voxlane_desktop_lib] Main window hidden (app still running in menu bar)"))
        << program.stderr_text();
    // The log line and the X server's state need not change at the same moment, so the state is
    // polled too.
    EXPECT_TRUE(eventually([&] { return !x.viewable(main); }));
    EXPECT_TRUE(
        program.wait_for_stderr("INFO voxlane_desktop_lib::app_context] Voxlane window focus changed: false"))
        << program.stderr_text();
    // The wait must run out without an exit code; half a second gives a late exit time to show.
    EXPECT_FALSE(program.wait_exit(std::chrono::milliseconds(500))) << "the program ended with its window";
}

}  // namespace
}  // namespace voxlane::testing
