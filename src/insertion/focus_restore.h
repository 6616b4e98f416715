// Which application and window had the focus when a recording started, and giving that window the
// foreground back just before the text is pasted.
//
// The saved application and window are kept together: every save replaces both (or forgets both),
// so a restore never switches to a window of an earlier recording.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

#include "framework/app.h"
#include "insertion/app_context.h"
#include "platform/foreground_window.h"

namespace voxlane::insertion {

// Remembers the application and window in front (nothing when no window is in front or it names no
// application); when our own program is in front it forgets both and raises
// WAS_RECORDING_STARTED_IN_VOXLANE. Fails with the error of `get_active_app_context`.
[[nodiscard]] std::expected<void, AppContextError> save_frontmost_app(framework::App& app);

// Brings the saved window to the foreground: true when the request went through (first attempt, or
// the one retry 50 ms later). False without acting when nothing is saved, the saved application is
// our own, or no window is saved (a second restore after one save finds the window used up).
// The saved application stays; the saved window is forgotten after an attempt.
[[nodiscard]] std::expected<bool, AppContextError> restore_focus(framework::App& app);

// Forgets the saved application and window; logs "clear_saved_app: cleared (had_value={})".
void clear_saved_app();

// The saved window, if any; reading does not forget it.
[[nodiscard]] std::optional<platform::ForegroundWindow::Handle> get_saved_hwnd();

// True as soon as `window` is the foreground window (polled every 10 ms), false once `timeout_ms`
// milliseconds have passed first.
[[nodiscard]] bool verify_hwnd_focus(framework::App& app, platform::ForegroundWindow::Handle window,
                                     std::uint64_t timeout_ms);
// The same on the caller's monotonic clock: `now` measures the time-out, `sleep` makes the polls' pauses.
[[nodiscard]] bool verify_hwnd_focus(framework::App& app, platform::ForegroundWindow::Handle window,
                                     std::uint64_t timeout_ms,
                                     const std::function<std::chrono::steady_clock::time_point()>& now,
                                     const std::function<void(std::chrono::milliseconds)>& sleep);

}  // namespace voxlane::insertion
