// The overlay's size for its placement: its outer size in physical pixels of the monitor the context
// capture found, which is what the placement measures against.
#pragma once

#include "framework/window.h"
#include "hotkey/hotkey_neighbours.h"

namespace voxlane::hotkey {

// The window's outer size (400 by 300 while the desktop has not reported one) divided by the window's
// scale and multiplied by the captured monitor's (1.0 where one is unknown), each side clamped to
// 0..4294967295.
[[nodiscard]] framework::Size overlay_placement_size(framework::Window& overlay,
                                                     HotkeyNeighbours& neighbours);

}  // namespace voxlane::hotkey
