#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fakes/log_capture.h"
#include "shell/system_wake_events.h"

namespace voxlane::shell {
namespace {

// A machine without a system bus (a container, a minimal session) gets one line saying so, and the
// program starts as usual.
TEST(SystemWake, WithoutASystemBusOneInfoLine) {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/voxlane-test/system_bus_socket", 1);
    test::LogCapture logs;
    framework::App app;
    start_system_wake_events(app);
    int lines = 0;
    for (const auto& record : logs.records()) {
        if (record.target != "voxlane_desktop_lib::system_wake") continue;
        ++lines;
        EXPECT_EQ(record.level, spdlog::level::info);
        EXPECT_TRUE(record.message.starts_with("No wake events: no system bus (")) << record.message;
    }
    EXPECT_EQ(lines, 1);
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

}  // namespace
}  // namespace voxlane::shell
