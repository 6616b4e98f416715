// A desktop in memory for the context capture: a foreground-window fake whose windows the test
// describes, and one primary monitor.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "fakes/fake_foreground_window.h"
#include "fakes/fake_window_system.h"
#include "fakes/log_capture.h"
#include "framework/app.h"
#include "framework/process_flags.h"
#include "insertion/captured_monitor.h"
#include "insertion/context_capture.h"
#include "insertion/focus_restore.h"

namespace voxlane::insertion {

// Gives each capture test an app whose foreground window and monitor are held in memory. SetUp
// connects the fakes to the app and resets state that lives outside it, so a test does not begin
// with what an earlier one saved. A test then calls show or show_own, runs a capture and looks for
// its messages with logged.
class CaptureFixture : public ::testing::Test {
  public:
    using Handle = platform::ForegroundWindow::Handle;

    void SetUp() override {
        app.set_backend(&backend);
        app.states().manage<platform::ForegroundWindow>(foreground);
        // The work area is 40 pixels shorter than the screen, which gives a bottom inset of 40 at
        // scale 1.0.
        backend.window_system.primary =
            framework::Monitor{"screen", {{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1040}}, 1.0};
        clear_saved_app();
        set_captured_url(std::nullopt);
        VIBE_CODING_ENABLED.store(false);
        logs.clear();
    }

    // A window of another process, in front.
    Handle show(Handle window, std::optional<std::string> executable, std::optional<std::string> title,
                std::optional<std::string> wm_class = std::nullopt, std::int32_t pid = 4242) {
        // Replaces any description under the same handle, including a centre that a test has
        // changed.
        foreground->windows[window] = platform::WindowDescription{
            std::move(title), pid, std::move(executable), std::move(wm_class), framework::Point{960, 540}};
        foreground->active = window;
        return window;
    }
    // One of our own windows, in front.
    Handle show_own(Handle window) {
        return show(window, "voxlane", "Voxlane", "Voxlane", static_cast<std::int32_t>(::getpid()));
    }

    bool logged(const std::string& message) const { return !logs.with_message(message).empty(); }

    test::LogCapture logs;
    test::FakeBackend backend;
    std::shared_ptr<test::FakeForegroundWindow> foreground = std::make_shared<test::FakeForegroundWindow>();
    framework::App app;
};

}  // namespace voxlane::insertion
