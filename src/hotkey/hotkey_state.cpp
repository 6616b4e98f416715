/*
 * Supplies the starting configurations from which the two hotkey states are built.
 */
#include "hotkey/hotkey_state.h"

namespace voxlane::hotkey {

HotkeyConfig default_hotkey_config() { return {"Insert", true, 300}; }

HotkeyConfig default_notes_hotkey_config() { return {"Alt+F", false, 300}; }

}  // namespace voxlane::hotkey
