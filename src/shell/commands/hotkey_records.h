// How the hotkey configuration crosses the command interface: keys hotkey, doubleTapEnabled,
// doubleTapThresholdMs in this order; the threshold a whole number of 0 or more.
#pragma once

#include "hotkey/hotkey_state.h"
#include "shell/command/record.h"

namespace voxlane::hotkey {
VOXLANE_RECORD_CAMEL(HotkeyConfig, hotkey, double_tap_enabled, double_tap_threshold_ms)
}  // namespace voxlane::hotkey
