/*
 * Converts the overlay's size from its own window scale to that of the captured monitor.
 */
#include "hotkey/overlay_size.h"

#include <algorithm>
#include <cstdint>

namespace voxlane::hotkey {

namespace {

// For example, 401 at overlay scale 2.0 and monitor scale 1.5 gives 300.75, cut to 300. Clamping
// precedes the cast because converting an out-of-range double is undefined.
std::uint32_t scaled(std::uint32_t size, double overlay_scale, double monitor_scale) {
    const double value = static_cast<double>(size) / overlay_scale * monitor_scale;
    return static_cast<std::uint32_t>(std::clamp(value, 0.0, 4294967295.0));
}

}  // namespace

framework::Size overlay_placement_size(framework::Window& overlay, HotkeyNeighbours& neighbours) {
    framework::Size size = overlay.outer_size();
    // A window whose size the desktop has not reported yet reads 0 by 0.
    if (size.width == 0 || size.height == 0) size = {400, 300};
    double overlay_scale = overlay.scale_factor();
    // The negated test also catches NaN, which "<= 0.0" would let through.
    if (!(overlay_scale > 0.0)) overlay_scale = 1.0;
    const double monitor_scale = neighbours.captured_monitor_scale().value_or(1.0);
    return {scaled(size.width, overlay_scale, monitor_scale),
            scaled(size.height, overlay_scale, monitor_scale)};
}

}  // namespace voxlane::hotkey
