// The Fn-key mode's key state machine. The hook feeds it every press and release of the trigger
// (Insert), Shift, Alt and Esc; it classifies them into gestures (hold, quick tap, double tap, lock,
// cancel) and sends the worker one `FnKeyEvent` per gesture step. Every flag is an atomic that the hook,
// the buffer thread, the worker and `reset_hook_state` share without a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "hotkey/fn_key/fn_key_channel.h"
#include "hotkey/fn_key/hook_clock.h"
#include "platform/keyboard_capture.h"

namespace voxlane::hotkey::fn_key {

// A release this soon after its press is a quick tap; a press this soon after a quick tap's release is
// a double tap; a quick tap with no second press within this time ends in `QuickTapTimeout`.
inline constexpr std::uint64_t k_gesture_ms = 500;

struct KeyboardHookState {
    explicit KeyboardHookState(FnKeySender sender) : sender(std::move(sender)) {}

    FnKeySender sender;                                // towards the worker
    std::atomic<std::uint64_t> release_ms{0};          // last release of the trigger (hook clock)
    std::atomic<std::uint64_t> recording_start_ms{0};  // press that started the current recording
    std::atomic<bool> trigger_down{false};             // the trigger's press was seen and swallowed
    std::atomic<bool> alt_pressed{false};
    std::atomic<bool> shift_down{false};
    std::atomic<bool> notes_mode{false};           // the current recording is a voice note
    std::atomic<bool> recording{false};            // a recording started by the trigger runs (the worker
                                                   // keeps it set while its own toggle runs)
    std::atomic<bool> locked{false};               // the running recording goes on hands-free
    std::atomic<bool> awaiting_double_tap{false};  // a quick tap happened; a second tap is awaited
    std::atomic<bool> pending_notes_mode{false};   // `notes_mode` of that quick tap
    // The held press is the one that stopped a locked recording: its release ends no gesture.
    std::atomic<bool> stopping_lock{false};
};

// Whether the focused application should see the key. X cannot hand a grabbed key on, so on X11 this
// only tells the rule; the trigger is always swallowed by its grab, the other keys never are.
enum class KeyDisposition { PassedOn, Swallowed };

// One key event at hook time `now_ms`: applies the state machine's changes to `state` and sends the
// resulting events through its sender (dropped when the channel is full).
KeyDisposition keyboard_hook_step(KeyboardHookState& state, platform::CapturedKey key, bool down,
                                  std::uint64_t now_ms);

// One look of the buffer thread at hook time `now_ms`: a quick tap that found no second press within
// 500 ms of its release ends in one `QuickTapTimeout` (never while the trigger is held). True when
// it sent one.
bool buffer_tick(KeyboardHookState& state, std::uint64_t now_ms);

// The process's current hook state: published by the hook's start, emptied by its stop. Its mutex is
// held only to take or swap the reference.
class HookStateSlot {
  public:
    void publish(std::shared_ptr<KeyboardHookState> state) {
        std::lock_guard lock(m_mutex);
        m_state = std::move(state);
    }
    void clear() { publish(nullptr); }
    // Empties the slot only while it still holds `state`: a hook that ends late never takes away the
    // state of a hook started after it.
    void clear_if(const std::shared_ptr<KeyboardHookState>& state) {
        std::lock_guard lock(m_mutex);
        if (m_state == state) m_state.reset();
    }
    [[nodiscard]] std::shared_ptr<KeyboardHookState> current() const {
        std::lock_guard lock(m_mutex);
        return m_state;
    }

  private:
    mutable std::mutex m_mutex;
    std::shared_ptr<KeyboardHookState> m_state;
};

extern HookStateSlot HOOK_STATE;

// The hook's key handler: the step on the published state, nothing when none is published.
void keyboard_hook_callback(platform::CapturedKey key, bool down, const HookClock& clock);

// Forgets a held trigger, the notes mode, the recording, the lock and a pending double tap (Alt, Shift
// and the pending notes mode stay). Used when a recording is ended from outside the keyboard.
void reset_hook_state();

}  // namespace voxlane::hotkey::fn_key
