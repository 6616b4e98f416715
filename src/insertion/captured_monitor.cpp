/*
 * Two function-local static slots hold the last captured monitor and its bottom inset; the
 * accessors copy a slot's content out or replace it whole, so no caller gets a reference into the
 * cache.
 */
#include "insertion/captured_monitor.h"

#include "insertion/guarded_slot.h"

namespace voxlane::insertion {

namespace {

// CAPTURED_MONITOR_INFO and CAPTURED_TASKBAR_INSET.
GuardedSlot<CapturedMonitorInfo>& monitor_cache() {
    static GuardedSlot<CapturedMonitorInfo> cache;
    return cache;
}

GuardedSlot<TaskbarInset>& inset_cache() {
    static GuardedSlot<TaskbarInset> cache;
    return cache;
}

}  // namespace

std::optional<CapturedMonitorInfo> get_captured_monitor_info() { return monitor_cache().copy(); }
std::optional<TaskbarInset> get_captured_taskbar_inset() { return inset_cache().copy(); }
void set_captured_monitor_info(std::optional<CapturedMonitorInfo> info) { monitor_cache().replace(info); }
void set_captured_taskbar_inset(std::optional<TaskbarInset> inset) { inset_cache().replace(inset); }

// Each slot is emptied by its own call, so the pair does not change as one step.
void clear_captured_monitor() {
    set_captured_monitor_info(std::nullopt);
    set_captured_taskbar_inset(std::nullopt);
}

}  // namespace voxlane::insertion
