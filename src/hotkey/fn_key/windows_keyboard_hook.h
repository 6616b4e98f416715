// The owner of the Fn-key mode's keyboard hook (the product keeps this name on every platform). While
// running it holds the event channel, the published `KeyboardHookState` and three threads:
// - the hook thread, the keyboard capture's own, which feeds the state machine;
// - the buffer thread, which reports a quick tap that found no second tap;
// - the worker, given by the caller, which receives the channel's events.
#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "hotkey/fn_key/fn_key_channel.h"
#include "hotkey/fn_key/hook_clock.h"
#include "hotkey/fn_key/keyboard_hook_state.h"
#include "hotkey/fn_key/stop_flag.h"
#include "platform/keyboard_capture.h"

namespace voxlane::hotkey::fn_key {

// The worker thread's body. It should end when `stop_flag` is set (it is set before the worker is
// joined) or when receiving reports the channel closed. It may write `recording` and `locked` of the
// hook state.
using FnKeyWorker = std::function<void(FnKeyReceiver receiver, std::shared_ptr<KeyboardHookState> hook_state,
                                       std::shared_ptr<StopFlag> stop_flag)>;

// Another grab of the trigger in this program, the dictation hotkey's: X grants a key to one client
// only, so it is let go (`park`) before the hook grabs the key and taken back (`resume`) once the hook
// has let it go, also after a failed start. Both run on the thread that calls start and stop.
struct TriggerParking {
    std::function<void()> park;
    std::function<void()> resume;
};

class WindowsKeyboardHook {
  public:
    // `capture` null: the platform's keyboard capture. `clock` null: the steady clock.
    explicit WindowsKeyboardHook(std::unique_ptr<platform::KeyboardCapture> capture = nullptr,
                                 std::shared_ptr<const HookClock> clock = nullptr);
    ~WindowsKeyboardHook();  // stops first
    WindowsKeyboardHook(const WindowsKeyboardHook&) = delete;
    WindowsKeyboardHook& operator=(const WindowsKeyboardHook&) = delete;

    // Creates the channel and the hook state, publishes the state in HOOK_STATE, starts the worker, the
    // buffer thread and the hook, and waits for the hook's install result. Error:
    // "Failed to install keyboard hook: {}" with the capture's reason (for example
    // "BadAccess: another client holds the key"); the threads are then ended and the hook is not
    // running. Success also when already running (nothing is done).
    [[nodiscard]] std::expected<void, std::string> start(FnKeyWorker worker);

    // Sets the stop flag, ends the hook (the trigger's grab goes with it), joins the hook, worker and
    // buffer threads in that order and empties HOOK_STATE. Nothing when not running.
    void stop();

    [[nodiscard]] bool is_running() const { return m_is_running.load(); }

    // Used by the following starts and stops.
    void set_trigger_parking(TriggerParking parking) { m_parking = std::move(parking); }

  private:
    void join_threads();

    std::unique_ptr<platform::KeyboardCapture> m_capture;
    std::shared_ptr<const HookClock> m_clock;
    TriggerParking m_parking;
    std::shared_ptr<StopFlag> m_stop_flag = std::make_shared<StopFlag>();
    std::shared_ptr<KeyboardHookState> m_state;  // the one this hook published
    std::thread m_worker_thread;
    std::thread m_buffer_thread;
    std::atomic<bool> m_is_running{false};
};

// The buffer thread's body: every 50 ms a `buffer_tick` at the clock's time, until `stop_flag` is set.
void buffer_thread(std::shared_ptr<KeyboardHookState> state, std::shared_ptr<StopFlag> stop_flag,
                   std::shared_ptr<const HookClock> clock);

}  // namespace voxlane::hotkey::fn_key
