// Switching the Fn-key mode on and off, and the bodies of its commands. While the mode is active a
// manager thread owns one WindowsKeyboardHook (hook, buffer and worker threads) on the one FnKeyState
// of the process; the dictation hotkey's grabs on the trigger are parked meanwhile.
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "framework/app.h"
#include "hotkey/fn_key/fn_key_state.h"
#include "hotkey/fn_key/stop_flag.h"
#include "hotkey/fn_key/windows_keyboard_hook.h"
#include "hotkey/locked_record.h"

namespace voxlane::hotkey::fn_key {

// The manager thread and the signal that it has ended, so that a stop can wait for it with a bound.
class ManagerThread {
  public:
    ManagerThread() = default;
    ManagerThread(std::thread thread, std::shared_future<void> ended)
        : m_thread(std::move(thread)), m_ended(std::move(ended)) {}
    ManagerThread(ManagerThread&&) noexcept = default;
    ManagerThread& operator=(ManagerThread&& other) noexcept;
    ~ManagerThread() { release(); }

    // Waits up to `bound` for the thread to end and joins it; a thread still running then is left to
    // end alone. True when it was joined.
    bool join_for(std::chrono::milliseconds bound);
    [[nodiscard]] bool joinable() const { return m_thread.joinable(); }

  private:
    void release();
    std::thread m_thread;
    std::shared_future<void> m_ended;
};

struct FnKeyMode {
    std::shared_ptr<StopFlag> stop_flag = std::make_shared<StopFlag>();  // tells the manager to end
    SharedFnKeyState state = make_fn_key_state();                        // the one of the process
    ManagerThread manager_thread;
    std::atomic<bool> is_active{false};
    TriggerParking parking;                      // in effect while active
    std::chrono::milliseconds join_bound{2000};  // a stop's wait for the manager thread
};

// The managed state of the mode: registered once at set-up, inactive.
class FnKeyStateWrapper final : public LockedRecord<FnKeyMode> {
  public:
    ~FnKeyStateWrapper();  // a mode still active is stopped (call fn_key_stop before the app goes)
};

// Unless active: parks the trigger's other grabs, starts the manager thread and waits for the hook's
// install result. Errors: k_poisoned_lock_text; "Failed to install keyboard hook: {}" (the threads are
// ended, the grabs given back and the mode stays inactive).
[[nodiscard]] std::expected<void, std::string> fn_key_start(framework::App& app, FnKeyStateWrapper& wrapper);
// Stops the manager thread (a recording it runs ends as Esc ends it) and gives the grabs back.
// Error: k_poisoned_lock_text.
[[nodiscard]] std::expected<void, std::string> fn_key_stop(FnKeyStateWrapper& wrapper);
[[nodiscard]] std::expected<void, std::string> fn_key_set_enabled(bool enabled, FnKeyStateWrapper& wrapper,
                                                                  framework::App& app);
// False on a poisoned lock.
[[nodiscard]] bool fn_key_is_active(FnKeyStateWrapper& wrapper);
[[nodiscard]] bool fn_key_is_toggle_recording(FnKeyStateWrapper& wrapper);
void fn_key_reset_toggle(FnKeyStateWrapper& wrapper);
// The overlay's stop button: clears the toggle, makes the hook forget the gesture, stops and discards
// the recording, hides the overlay.
void fn_key_stop_recording(framework::App& app, FnKeyStateWrapper& wrapper);

}  // namespace voxlane::hotkey::fn_key
