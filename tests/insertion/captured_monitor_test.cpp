#include "insertion/captured_monitor.h"

#include <gtest/gtest.h>

namespace voxlane::insertion {
namespace {

TEST(CapturedMonitor, CachesAreEmptyUntilFilledAndClearTogether) {
    clear_captured_monitor();
    EXPECT_EQ(get_captured_monitor_info(), std::nullopt);
    EXPECT_EQ(get_captured_taskbar_inset(), std::nullopt);

    const CapturedMonitorInfo info{1.5, -1920, 0, 2880, 1620};
    set_captured_monitor_info(info);
    set_captured_taskbar_inset(TaskbarInset{32.0, true});
    EXPECT_EQ(get_captured_monitor_info(), info);
    EXPECT_EQ(get_captured_taskbar_inset(), (TaskbarInset{32.0, true}));

    // The two caches are independent: a capture may know the monitor but not its panel.
    set_captured_taskbar_inset(std::nullopt);
    EXPECT_EQ(get_captured_monitor_info(), info);
    EXPECT_EQ(get_captured_taskbar_inset(), std::nullopt);

    clear_captured_monitor();
    EXPECT_EQ(get_captured_monitor_info(), std::nullopt);
}

}  // namespace
}  // namespace voxlane::insertion
