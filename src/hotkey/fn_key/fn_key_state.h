// The Fn-key mode's timing and toggle record, one per process. The worker, the recording handlers and
// the commands share it; each locks it only for short reads and writes, never across a call into
// another subsystem, and never together with the audio capture lock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "hotkey/locked_record.h"

namespace voxlane::hotkey::fn_key {

// Instants are hook-clock milliseconds (monotonic), the clock the hook stamps its events with.
struct FnKeyState {
    std::optional<std::uint64_t> release_instant;     // the last release of the trigger
    std::optional<std::uint64_t> hold_start_instant;  // start of the running hold, toggle or note
    std::uint64_t double_tap_threshold_ms = 300;      // the worker's double tap
    std::uint64_t alt_switch_max_age_ms = 1000;       // an older Alt switch is ignored
    bool double_tap_enabled = true;
    bool is_toggle_mode = false;  // the running recording goes on after the release (toggle or lock)
};

using SharedFnKeyState = std::shared_ptr<LockedRecord<FnKeyState>>;

[[nodiscard]] inline SharedFnKeyState make_fn_key_state() {
    return std::make_shared<LockedRecord<FnKeyState>>();
}

// Clears `is_toggle_mode`; nothing on a poisoned lock.
void clear_toggle_mode(LockedRecord<FnKeyState>& state);

// `is_toggle_mode`; false on a poisoned lock.
[[nodiscard]] bool is_toggle_mode(LockedRecord<FnKeyState>& state);

}  // namespace voxlane::hotkey::fn_key
