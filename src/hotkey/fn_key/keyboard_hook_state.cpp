#include "hotkey/fn_key/keyboard_hook_state.h"

#include "framework/log.h"

namespace voxlane::hotkey::fn_key {

HookStateSlot HOOK_STATE;

namespace {

using platform::CapturedKey;
constexpr auto k_relaxed = std::memory_order_relaxed;

void send(KeyboardHookState& s, FnKeyEvent event) {
    // A full channel or a gone worker loses the event: the keyboard path never waits.
    (void)s.sender.try_send(std::move(event));
}

auto hook_state_log() { return log::module("fn_key"); }

// A press that starts a recording, a voice note when `notes`.
void begin_recording(KeyboardHookState& s, bool notes, std::uint64_t now) {
    s.notes_mode.store(notes, k_relaxed);
    s.recording.store(true, k_relaxed);
    s.recording_start_ms.store(now, k_relaxed);
}

void trigger_down(KeyboardHookState& s, std::uint64_t now) {
    if (s.trigger_down.load(k_relaxed)) return;  // auto-repeat of the held trigger
    if (s.locked.load(k_relaxed)) {
        s.trigger_down.store(true, k_relaxed);
        const bool notes = s.notes_mode.load(k_relaxed);
        s.locked.store(false, k_relaxed);
        s.recording.store(false, k_relaxed);
        s.notes_mode.store(false, k_relaxed);
        s.awaiting_double_tap.store(false, k_relaxed);
        s.stopping_lock.store(true, k_relaxed);
        send(s, StopLockedRecording{notes});
        return;
    }
    if (s.awaiting_double_tap.load(k_relaxed)) {
        const auto gap = elapsed_ms(now, s.release_ms.load(k_relaxed));
        s.trigger_down.store(true, k_relaxed);
        s.awaiting_double_tap.store(false, k_relaxed);
        if (gap > k_gesture_ms) {
            const bool notes = s.alt_pressed.load(k_relaxed);
            begin_recording(s, notes, now);
            hook_state_log()->debug(
                "[RECORDING-DEBUG] callback: Too slow for double-tap ({}ms), starting recording IMMEDIATELY",
                gap);
            send(s, FnPressed{notes});
            return;
        }
        s.locked.store(true, k_relaxed);
        const bool notes = s.pending_notes_mode.load(k_relaxed);
        begin_recording(s, notes, now);
        hook_state_log()->debug(
            "[RECORDING-DEBUG] callback: DOUBLE-TAP detected! Starting LOCKED recording (notes_mode={})",
            notes);
        send(s, FnPressed{notes});
        send(s, LockRecording{notes});
        return;
    }
    s.trigger_down.store(true, k_relaxed);
    const bool alt = s.alt_pressed.load(k_relaxed);
    begin_recording(s, alt, now);
    hook_state_log()->debug(
        "[RECORDING-DEBUG] callback: Trigger pressed, starting recording IMMEDIATELY. alt_pressed={}", alt);
    send(s, FnPressed{alt});
}

// The release that ends the held recording: the worker stops it.
void release_recording(KeyboardHookState& s, std::uint64_t now) {
    s.trigger_down.store(false, k_relaxed);
    s.release_ms.store(now, k_relaxed);
    const bool notes = s.notes_mode.load(k_relaxed);
    s.recording.store(false, k_relaxed);
    s.notes_mode.store(false, k_relaxed);
    s.alt_pressed.store(false, k_relaxed);
    send(s, FnReleased{notes, now});
}

KeyDisposition trigger_up(KeyboardHookState& s, std::uint64_t now) {
    // A release whose press was not seen (held while the hook was installed, or forgotten by a reset).
    if (!s.trigger_down.load(k_relaxed)) return KeyDisposition::PassedOn;
    if (s.locked.load(k_relaxed)) {
        s.trigger_down.store(false, k_relaxed);
        s.release_ms.store(now, k_relaxed);
        return KeyDisposition::Swallowed;
    }
    const auto hold = elapsed_ms(now, s.recording_start_ms.load(k_relaxed));
    // The release of the press that stopped a lock is not a gesture of its own, however short the
    // locked recording was: measured as a tap it would throw away nothing and then wait for a second
    // tap that would lock a new recording. The worker takes it as the end of that press.
    if (s.stopping_lock.exchange(false, k_relaxed)) {
        release_recording(s, now);
        hook_state_log()->debug(
            "[RECORDING-DEBUG] callback: Release after stopping a locked recording ({}ms)", hold);
        return KeyDisposition::Swallowed;
    }
    if (hold < k_gesture_ms) {
        s.trigger_down.store(false, k_relaxed);
        s.release_ms.store(now, k_relaxed);
        s.pending_notes_mode.store(s.notes_mode.load(k_relaxed), k_relaxed);
        s.recording.store(false, k_relaxed);
        s.notes_mode.store(false, k_relaxed);
        s.awaiting_double_tap.store(true, k_relaxed);
        hook_state_log()->debug(
            "[RECORDING-DEBUG] callback: Quick tap detected ({}ms), DISCARDING audio, waiting for double-tap",
            hold);
        send(s, QuickTapDiscard{});
        return KeyDisposition::Swallowed;
    }
    release_recording(s, now);
    hook_state_log()->debug("[RECORDING-DEBUG] callback: Normal hold released ({}ms), stopping recording",
                            hold);
    return KeyDisposition::Swallowed;
}

}  // namespace

KeyDisposition keyboard_hook_step(KeyboardHookState& s, CapturedKey key, bool down, std::uint64_t now) {
    switch (key) {
        case CapturedKey::Shift:
            if (!down) {
                s.shift_down.store(false, k_relaxed);
            } else if (!s.shift_down.exchange(true, k_relaxed) && s.trigger_down.load(k_relaxed) &&
                       s.recording.load(k_relaxed) && !s.locked.load(k_relaxed)) {
                s.locked.store(true, k_relaxed);
                send(s, LockRecording{s.notes_mode.load(k_relaxed)});
            }
            return KeyDisposition::PassedOn;
        case CapturedKey::Alt:
            if (!down) {
                s.alt_pressed.store(false, k_relaxed);
            } else if (!s.alt_pressed.exchange(true, k_relaxed) && s.trigger_down.load(k_relaxed) &&
                       !s.notes_mode.load(k_relaxed)) {
                s.notes_mode.store(true, k_relaxed);
                send(s, AltPressed{now});
            }
            return KeyDisposition::PassedOn;
        case CapturedKey::Trigger:
            if (!down) return trigger_up(s, now);
            trigger_down(s, now);
            return KeyDisposition::Swallowed;
        case CapturedKey::Escape:
            if (down &&
                (s.recording.load(k_relaxed) || s.locked.load(k_relaxed) || s.trigger_down.load(k_relaxed))) {
                for (auto* flag : {&s.trigger_down, &s.notes_mode, &s.alt_pressed, &s.recording, &s.locked,
                                   &s.awaiting_double_tap, &s.stopping_lock})
                    flag->store(false, k_relaxed);
                send(s, EscapePressed{});
            }
            return KeyDisposition::PassedOn;
    }
    return KeyDisposition::PassedOn;
}

bool buffer_tick(KeyboardHookState& s, std::uint64_t now) {
    if (!s.awaiting_double_tap.load(k_relaxed) || s.trigger_down.load(k_relaxed)) return false;
    const auto gap = elapsed_ms(now, s.release_ms.load(k_relaxed));
    if (gap <= k_gesture_ms) return false;
    // Only one look wins against a press racing in on the hook thread: one time-out per quick tap.
    bool expected = true;
    if (!s.awaiting_double_tap.compare_exchange_strong(expected, false, k_relaxed)) return false;
    s.alt_pressed.store(false, k_relaxed);
    hook_state_log()->debug(
        "[RECORDING-DEBUG] buffer_thread: Quick tap timeout ({}ms since release), sending QuickTapTimeout",
        gap);
    send(s, QuickTapTimeout{});
    return true;
}

void keyboard_hook_callback(platform::CapturedKey key, bool down, const HookClock& clock) {
    // The reference is taken and the slot's lock let go before the key is handled.
    auto state = HOOK_STATE.current();
    if (!state) return;
    (void)keyboard_hook_step(*state, key, down, clock.now_ms());
}

void reset_hook_state() {
    auto state = HOOK_STATE.current();
    if (!state) return;
    for (auto* flag : {&state->recording, &state->locked, &state->trigger_down, &state->notes_mode,
                       &state->awaiting_double_tap, &state->stopping_lock})
        flag->store(false, k_relaxed);
}

}  // namespace voxlane::hotkey::fn_key
