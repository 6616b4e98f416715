// The monitor under the user's foreground window at the last context capture, and the height of
// that monitor's bottom panel. The overlay is placed from these; each recording start refills them.
// Each cache sits behind its own lock, held only for a copy or a replacement.
#pragma once

#include <cstdint>
#include <optional>

namespace voxlane::insertion {

struct CapturedMonitorInfo {
    double scale = 1.0;  // the monitor's scale factor
    std::int32_t x = 0;  // top-left corner of the whole monitor, physical pixels of the virtual screen
    std::int32_t y = 0;
    std::uint32_t width = 0;  // the whole monitor rectangle, panels included
    std::uint32_t height = 0;
    bool operator==(const CapturedMonitorInfo&) const = default;
};

// How far the monitor's work area stops short of its bottom edge, in points (physical pixels divided
// by the scale); 0 when the panel is elsewhere. `is_bottom` tells whether the inset is above 0.
struct TaskbarInset {
    double inset_points = 0.0;
    bool is_bottom = false;
    bool operator==(const TaskbarInset&) const = default;
};

// A copy of the cached monitor, or none when nothing is cached.
[[nodiscard]] std::optional<CapturedMonitorInfo> get_captured_monitor_info();
// A copy of the cached bottom inset, or none when nothing is cached.
[[nodiscard]] std::optional<TaskbarInset> get_captured_taskbar_inset();

// Written by the context capture: none empties a cache.
void set_captured_monitor_info(std::optional<CapturedMonitorInfo> info);
void set_captured_taskbar_inset(std::optional<TaskbarInset> inset);
// Empties both caches; the capture does this first, so a capture that cannot read the monitor
// leaves nothing stale behind.
void clear_captured_monitor();

}  // namespace voxlane::insertion
