/*
 * Remembers which window is in front when a recording begins, later asks the window system to
 * bring it back, and can then poll until it is there. Saving, restoring and clearing share one
 * process-wide record. Its lock is taken for short stretches and not held while a window is
 * activated or a pause runs, so another save can come in between. The expected order is save,
 * restore, verify; an attempted restore uses the saved window up.
 */
#include "insertion/focus_restore.h"

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "framework/log.h"
#include "framework/process_flags.h"
#include "insertion/app_lists.h"
#include "insertion/context_capture.h"
#include "insertion/context_text.h"

namespace voxlane::insertion {

namespace {

using Handle = platform::ForegroundWindow::Handle;

// SAVED_APP_BUNDLE_ID and SAVED_HWND under one lock: written together, so they always belong to the
// same save.
struct SavedFocus {
    std::mutex mutex;
    std::optional<std::string> app_id;
    // Never set without app_id; app_id alone remains after a restore has used the window up.
    std::optional<Handle> window;
};

SavedFocus& saved() {
    static SavedFocus focus;
    return focus;
}

std::shared_ptr<spdlog::logger> focus_log() { return log::module("app_context"); }

std::string hex(Handle window) { return fmt::format("{:#x}", window); }
std::string bool_text(bool value) { return value ? "BOOL(1)" : "BOOL(0)"; }

}  // namespace

// Takes the lock itself, and the mutex is not recursive, so a caller that already holds it would
// block for good.
void clear_saved_app() {
    auto& s = saved();
    std::lock_guard lock(s.mutex);
    const bool had_value = s.app_id.has_value();
    s.app_id.reset();
    s.window.reset();
    focus_log()->info("clear_saved_app: cleared (had_value={})", had_value);
}

std::expected<void, AppContextError> save_frontmost_app(framework::App& app) {
    auto active = read_active_window(app);
    if (!active) return std::unexpected(active.error());
    const AppContext& context = active->context;
    if (context.app_id && is_voxlane_app_id(*context.app_id)) {
        focus_log()->info(
            "save_frontmost_app: Voxlane is frontmost (confirmed via platform API), clearing saved app");
        clear_saved_app();
        WAS_RECORDING_STARTED_IN_VOXLANE.exchange(true);
        focus_log()->info("Recording started in Voxlane: {}", true);
        return {};
    }
    // Lowered even when nothing gets saved below, so the flag describes this recording and not the
    // one before.
    WAS_RECORDING_STARTED_IN_VOXLANE.exchange(false);
    focus_log()->info("Recording started in Voxlane: {}", false);
    focus_log()->info("save_frontmost_app: detected bundle_id={}, app_name={}, window_title={}",
                      debug_form(context.app_id), debug_form(context.app_name),
                      debug_form(context.window_title));

    auto& s = saved();
    std::lock_guard lock(s.mutex);
    // Whatever an earlier recording saved no longer applies.
    s.app_id.reset();
    s.window.reset();
    // Both halves are needed: a window that names no application leaves the record empty, and the
    // call still succeeds.
    if (!context.app_id || !active->handle) {
        focus_log()->warn("No frontmost app found to save for focus restoration");
        return {};
    }
    focus_log()->info("Saving frontmost app for focus restoration: {} (name: {})", *context.app_id,
                      debug_form(context.app_name));
    s.app_id = context.app_id;
    s.window = active->handle;
    focus_log()->info("Saved foreground HWND: {}", hex(*active->handle));
    return {};
}

std::expected<bool, AppContextError> restore_focus(framework::App& app) {
    auto& s = saved();
    std::string app_id;
    {
        std::lock_guard lock(s.mutex);
        focus_log()->info("restore_focus: SAVED_APP_BUNDLE_ID={}", debug_form(s.app_id));
        if (!s.app_id) {
            focus_log()->info(
                "restore_focus: No saved app - Voxlane was likely focused, NOT switching focus");
            return false;
        }
        // Copied out so that the rest, with its possible 50 ms pause, runs without the lock.
        app_id = *s.app_id;
    }
    if (is_voxlane_app_id(app_id)) {
        focus_log()->info("restore_focus: Saved app '{}' is Voxlane - NOT switching focus", app_id);
        clear_saved_app();
        return false;
    }
    focus_log()->info("restore_focus: activating app '{}'", app_id);
    std::optional<Handle> window;
    {
        std::lock_guard lock(s.mutex);
        window = s.window;
    }
    if (!window) {
        focus_log()->info("restore_focus: No saved HWND for Windows focus restoration");
        return false;
    }
    focus_log()->info("restore_focus: Restoring focus to HWND {}", hex(*window));

    platform::ForegroundWindow* foreground = platform::foreground_window_service(app);
    if (!foreground) return std::unexpected(AppContextError::platform_not_supported());
    // X11 has no input attachment between threads: the window manager decides on the request alone.
    const bool attached = false;
    const bool first = foreground->activate(*window);
    bool retry = false;
    if (!first) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        retry = foreground->activate(*window);
        focus_log()->info("restore_focus: SetForegroundWindow retry={}", bool_text(retry));
    }
    focus_log()->info("restore_focus: SetForegroundWindow result={} (attached={})", bool_text(first),
                      attached);
    {
        // With 0x2a restored, a record that now holds 0x3b stays. The window goes after a failed
        // attempt too, so a repeated restore returns false early.
        std::lock_guard lock(s.mutex);
        // Only the window this restore used: a save that ran meanwhile keeps its own.
        if (s.window == window) s.window.reset();
    }
    // Tells only how the request fared; whether the window is really in front is for
    // verify_hwnd_focus to find out.
    return first || retry;
}

std::optional<Handle> get_saved_hwnd() {
    auto& s = saved();
    std::lock_guard lock(s.mutex);
    return s.window;
}

// Supplies the real steady clock and a real sleep, then runs the loop of the other overload.
bool verify_hwnd_focus(framework::App& app, Handle window, std::uint64_t timeout_ms) {
    return verify_hwnd_focus(
        app, window, timeout_ms, [] { return std::chrono::steady_clock::now(); },
        [](std::chrono::milliseconds span) { std::this_thread::sleep_for(span); });
}

bool verify_hwnd_focus(framework::App& app, Handle window, std::uint64_t timeout_ms,
                       const std::function<std::chrono::steady_clock::time_point()>& now,
                       const std::function<void(std::chrono::milliseconds)>& sleep) {
    platform::ForegroundWindow* foreground = platform::foreground_window_service(app);
    const auto start = now();
    for (;;) {
        // The cast turns a negative difference into a huge number, which would end the wait at
        // once, so now must not run backwards.
        const auto elapsed = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now() - start).count());
        // Tested before looking at the window, so a time-out of 0 returns false without a look.
        // With 25 and exact pauses, the window is looked at after 0, 10 and 20 ms, and the pass at
        // 30 ms gives up.
        if (elapsed >= timeout_ms) break;
        // Without a foreground service the loop still waits out the full time and returns false.
        if (foreground && foreground->current() == window) {
            focus_log()->info("HWND focus verified in {}ms", elapsed);
            return true;
        }
        sleep(std::chrono::milliseconds(10));
    }
    focus_log()->warn("HWND focus verification timed out after {}ms", timeout_ms);
    return false;
}

}  // namespace voxlane::insertion
