/*
 * Reads and clears the shared toggle flag, locking per call, so two calls together are not one
 * atomic step.
 */
#include "hotkey/fn_key/fn_key_state.h"

namespace voxlane::hotkey::fn_key {

void clear_toggle_mode(LockedRecord<FnKeyState>& state) {
    if (auto lock = state.lock()) (*lock)->is_toggle_mode = false;
}

bool is_toggle_mode(LockedRecord<FnKeyState>& state) {
    auto lock = state.lock();
    return lock && (*lock)->is_toggle_mode;
}

}  // namespace voxlane::hotkey::fn_key
