// The Enter observer on the test desktop: real key presses from XTest reach it as XInput2 raw events.
#include <gtest/gtest.h>

#include "command_call.h"
#include "fakes/fake_window_system.h"
#include "fakes/log_capture.h"
#include "insertion/auto_learn.h"
#include "tools/rig.h"

namespace voxlane::insertion {
namespace {

using namespace std::chrono_literals;
using testing::call_command;

TEST(AutoLearnDesktop, EnterAndKeypadEnterAreSeenAltEnterIsNotAndNothingIsEmitted) {
    test::LogCapture logs;
    test::FakeBackend backend;
    framework::App app;
    app.set_backend(&backend);
    auto state = std::make_shared<AutoLearnState>();
    app.states().manage(state);
    voxlane::testing::PasteTarget target("Notes - Editor");
    ASSERT_TRUE(target.activate());
    ASSERT_EQ(call_command(app, "auto_learn_start_monitoring").ok, "null");
    {
        std::lock_guard lock(state->mutex);
        (void)track_insertion(*state, "dictated", std::nullopt, 0);
    }
    auto seen = [&](std::size_t n) {
        return voxlane::testing::PasteTarget::wait_until(
            [&] { return logs.with_message("[AutoLearn] Enter key pressed - checking for edits").size() >= n; }, 20s);
    };
    voxlane::testing::xdotool({"key", "Return"});
    ASSERT_TRUE(seen(1));
    EXPECT_TRUE(voxlane::testing::PasteTarget::wait_until(
        [&] {
            return !logs.with_message("[AutoLearn] No text in focused field. Field info: is_focused=true, "
                                      "is_editable=true, role=Unknown").empty();
        },
        20s));
    // One connection's events arrive in order, and the observer reads what is pending in one go: an
    // Alt+Enter that counted would show as a third press by the time the worker stops.
    voxlane::testing::xdotool({"key", "alt+Return", "KP_Enter"});
    ASSERT_TRUE(seen(2));
    EXPECT_EQ(call_command(app, "auto_learn_stop_monitoring").ok, "null");
    ASSERT_TRUE(voxlane::testing::PasteTarget::wait_until(
        [&] { return !logs.with_message("[AutoLearn] Worker thread stopping").empty(); }, 20s));
    EXPECT_EQ(logs.with_message("[AutoLearn] Enter key pressed - checking for edits").size(), 2u);
    // The keys still reached the window in front: typing goes on there.
    voxlane::testing::xdotool({"type", "ok"});
    EXPECT_TRUE(target.wait_for_text("ok"));
    for (auto& e : backend.events) EXPECT_NE(e.event, "insertion-edit-detected");
}

}  // namespace
}  // namespace voxlane::insertion
