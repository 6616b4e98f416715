// The main window's events: closing only hides it, and its focus is tracked for the focus hand-back.
#pragma once

#include "framework/app.h"

namespace voxlane::shell {

// Handles one event of `main`; returns true when the framework must not close the window.
bool on_main_window_event(framework::Window& main, const framework::WindowEvent& event);

// Attaches on_main_window_event to the window `main`. Error when the window does not exist.
[[nodiscard]] std::expected<void, std::string> attach_main_window_events(framework::App& app);

}  // namespace voxlane::shell
