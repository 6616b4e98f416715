#include "insertion/captured_monitor.h"

#include <mutex>

namespace voxlane::insertion {

namespace {

template <class T>
struct Guarded {
    std::mutex mutex;
    std::optional<T> value;

    std::optional<T> copy() {
        std::lock_guard lock(mutex);
        return value;
    }
    void replace(std::optional<T> v) {
        std::lock_guard lock(mutex);
        value = v;
    }
};

// CAPTURED_MONITOR_INFO and CAPTURED_TASKBAR_INSET.
Guarded<CapturedMonitorInfo>& monitor_cache() {
    static Guarded<CapturedMonitorInfo> cache;
    return cache;
}

Guarded<TaskbarInset>& inset_cache() {
    static Guarded<TaskbarInset> cache;
    return cache;
}

}  // namespace

std::optional<CapturedMonitorInfo> get_captured_monitor_info() { return monitor_cache().copy(); }
std::optional<TaskbarInset> get_captured_taskbar_inset() { return inset_cache().copy(); }
void set_captured_monitor_info(std::optional<CapturedMonitorInfo> info) { monitor_cache().replace(info); }
void set_captured_taskbar_inset(std::optional<TaskbarInset> inset) { inset_cache().replace(inset); }

void clear_captured_monitor() {
    set_captured_monitor_info(std::nullopt);
    set_captured_taskbar_inset(std::nullopt);
}

}  // namespace voxlane::insertion
