/*
 * Checks where the overlay is placed and how it is shown, using a fake window system, a fake
 * foreground window and captured log records. The position comes from the captured monitor if
 * there is one, else from the primary monitor, with a bottom margin that depends on the captured
 * panel inset. The table tests that calculation alone; the later tests run the show, resize and
 * hide operations on top of it and look at the calls the fake window recorded. The captured
 * monitor and inset live outside the fixture, so they are cleared around each test.
 */
#include "shell/overlay_placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fakes/fake_foreground_window.h"
#include "fakes/fake_window_system.h"
#include "fakes/log_capture.h"
#include "insertion/captured_monitor.h"

namespace voxlane::shell {
namespace {

using framework::Point;
using framework::Size;
using insertion::CapturedMonitorInfo;
using insertion::TaskbarInset;

constexpr std::int32_t k_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t k_max = std::numeric_limits<std::int32_t>::max();

// The work area equals the bounds, so it reveals no panel: any panel height in a case has to come
// from the captured inset.
framework::Monitor monitor(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h, double scale) {
    return {
        .name = "primary", .bounds = {{x, y}, {w, h}}, .work_area = {{x, y}, {w, h}}, .scale_factor = scale};
}

class OverlayPlacement : public ::testing::Test {
  protected:
    void SetUp() override {
        // The captured values are shared by the whole process. An inset left by an earlier test
        // would change the margin, for example from 60 to 43, and move the expected positions of
        // later ones.
        insertion::clear_captured_monitor();
        app.set_backend(&backend);
    }
    void TearDown() override { insertion::clear_captured_monitor(); }

    test::LogCapture logs;
    test::FakeBackend backend;
    // Declared after the backend, so it is destroyed first and does not outlive the backend whose
    // address it holds.
    framework::App app;
};

// An empty cached value makes the primary monitor count; an empty expected value means that no
// position can be given. The overlay size is in pixels of the target monitor.
struct PlacementCase {
    const char* name;
    std::optional<CapturedMonitorInfo> cached;
    // Absent and zero differ. Without an inset the margin is 60 points times the scale, 75 at
    // 1.25; with an inset of 0 just the gap of 3 points remains, so y is 1080 - 300 - 3 = 777.
    std::optional<double> inset_points;
    std::optional<framework::Monitor> primary;
    Size overlay;
    std::optional<Point> expected;
};

// In these cases x is the monitor's left edge plus half the spare width, and y is its bottom edge
// less the overlay height and the margin. The first one gives (1920 - 400) / 2 = 760 and 1080 -
// 300 - 43 = 737. For the largest size, x is (1920 - 4294967295) / 2 = -2147482687 after
// truncation and still fits, while y falls below the 32-bit range and is limited to its minimum.
TEST_F(OverlayPlacement, PositionOverMonitorCases) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::uint32_t u32_max = std::numeric_limits<std::uint32_t>::max();
    const PlacementCase cases[] = {
        // 40-point panel at scale 1: margin 40 + 3.
        {"panel at bottom",
         CapturedMonitorInfo{1.0, 0, 0, 1920, 1080},
         40.0,
         {},
         {400, 300},
         Point{760, 737}},
        // 48-pixel panel at scale 1.5 is 32 points: margin trunc(48.0) + trunc(4.5) = 52.
        {"scale 1.5", CapturedMonitorInfo{1.5, 0, 0, 2880, 1620}, 32.0, {}, {600, 450}, Point{1140, 1118}},
        {"panel elsewhere", CapturedMonitorInfo{1.0, 0, 0, 1920, 1080}, 0.0, {}, {400, 300}, Point{760, 777}},
        {"panel elsewhere at 1.5",
         CapturedMonitorInfo{1.5, 0, 0, 2880, 1620},
         0.0,
         {},
         {600, 450},
         Point{1140, 1166}},
        {"no inset cached", CapturedMonitorInfo{1.25, 0, 0, 2400, 1350}, {}, {}, {500, 375}, Point{950, 900}},
        {"monitor left of primary",
         CapturedMonitorInfo{1.0, -1920, 0, 1920, 1080},
         40.0,
         {},
         {400, 300},
         Point{-1160, 737}},
        {"monitor above primary",
         CapturedMonitorInfo{1.0, 0, -1080, 1920, 1080},
         40.0,
         {},
         {400, 300},
         Point{760, -343}},
        // (1920 - 1923) / 2 rounds toward zero.
        {"3 pixels too wide",
         CapturedMonitorInfo{1.0, 100, 0, 1920, 1080},
         40.0,
         {},
         {1923, 300},
         Point{99, 737}},
        {"inset not a number",
         CapturedMonitorInfo{1.0, 0, 0, 1920, 1080},
         nan,
         {},
         {400, 300},
         Point{760, 777}},
        // Sizes up to 2^32-1 reach here from resize_overlay: no wrap-around, the result is limited.
        {"largest size",
         CapturedMonitorInfo{1.0, 0, 0, 1920, 1080},
         40.0,
         {},
         {u32_max, u32_max},
         Point{-2147482687, k_min}},
        {"far right monitor",
         CapturedMonitorInfo{1.0, k_max - 100, k_max - 100, 4000, 4000},
         0.0,
         {},
         {0, 0},
         Point{k_max, k_max}},
        {"primary monitor", {}, {}, monitor(0, 0, 1920, 1080, 1.0), {400, 300}, Point{760, 720}},
        {"primary monitor at scale 2", {}, {}, monitor(0, 0, 3840, 2160, 2.0), {800, 600}, Point{1520, 1440}},
        // A panel height left over from a capture without a monitor still applies to the primary one.
        {"primary monitor, inset cached",
         {},
         40.0,
         monitor(0, 0, 1920, 1080, 1.0),
         {400, 300},
         Point{760, 737}},
        {"no monitor at all", {}, {}, {}, {400, 300}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All three inputs are set anew for each case, empty ones included, so nothing carries
        // over from the case before.
        insertion::set_captured_monitor_info(c.cached);
        // The second member is true only for a positive inset; for NaN the comparison is false,
        // and that case expects the same place as an inset of 0.
        insertion::set_captured_taskbar_inset(
            c.inset_points ? std::optional(TaskbarInset{*c.inset_points, *c.inset_points > 0})
                           : std::nullopt);
        backend.window_system.primary = c.primary;
        EXPECT_EQ(calculate_overlay_position(app, c.overlay.width, c.overlay.height), c.expected);
    }
}

TEST_F(OverlayPlacement, LogsWhichMonitorItUsed) {
    backend.window_system.primary = monitor(0, 0, 1920, 1080, 1.0);
    ASSERT_TRUE(calculate_overlay_position(app, 400, 300));
    EXPECT_EQ(logs.with_message("Primary monitor overlay at (760, 720), scale=1, effective_margin=60").size(),
              1u);

    // With neither a captured nor a primary monitor there is no position, and this is logged as a
    // warning.
    backend.window_system.primary.reset();
    EXPECT_FALSE(calculate_overlay_position(app, 400, 300));
    auto missing = logs.with_message("No primary monitor found");
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].level, spdlog::level::warn);
    EXPECT_EQ(missing[0].target, "voxlane_desktop_lib::monitor");

    // The primary monitor is still absent here, so success shows that a captured monitor is enough
    // by itself.
    insertion::set_captured_monitor_info(CapturedMonitorInfo{1.0, 0, 0, 1920, 1080});
    ASSERT_TRUE(calculate_overlay_position(app, 400, 300));
    bool native = false;
    for (auto& r : logs.records()) native |= r.message.starts_with("Overlay position (native): ");
    EXPECT_TRUE(native);
}

TEST_F(OverlayPlacement, WithoutWindowSystemThereIsNoPosition) {
    // This app has no backend, unlike the fixture's, which has a window system but may lack a
    // monitor. The two situations are told apart by their log messages.
    framework::App bare;
    EXPECT_FALSE(calculate_overlay_position(bare, 400, 300));
    EXPECT_EQ(logs.with_message("Error getting primary monitor: no window system").size(), 1u);
}

TEST_F(OverlayPlacement, ShowMovesToTheTargetMonitorAndHandsTheForegroundBack) {
    // Logical 400x300 on a scale-2 desktop, placed on a cached monitor at scale 1.5: 600x450 there.
    auto& overlay =
        backend.window_system.add(std::make_unique<test::FakeWindow>("overlay", Size{800, 600}, 2.0));
    insertion::set_captured_monitor_info(CapturedMonitorInfo{1.5, 0, 0, 2880, 1620});
    insertion::set_captured_taskbar_inset(TaskbarInset{32.0, true});
    test::FakeForegroundWindow foreground;
    // The window in front before the overlay is shown; the same handle must be activated again
    // afterwards.
    foreground.active = 0x2a00007;

    ASSERT_TRUE(show_overlay(app, &foreground));

    // The pixel size is divided by the window's own scale and multiplied by the target's: 800x600
    // / 2 * 1.5 = 600x450. Then x is (2880 - 600) / 2 = 1140 and y is 1620 - 450 - 52 = 1118.
    EXPECT_EQ(overlay.position, (Point{1140, 1118}));
    EXPECT_TRUE(overlay.visible);
    EXPECT_FALSE(overlay.shadow);
    // The order matters: the window is moved before it is shown, so that it does not appear at its
    // old place first.
    EXPECT_EQ(overlay.calls, (std::vector<std::string>{"set_position", "show", "shadow_off"}));
    EXPECT_EQ(foreground.activated, (std::vector<std::uint64_t>{0x2a00007}));
}

TEST_F(OverlayPlacement, ShowWithoutForegroundWindowOnlyShows) {
    auto& overlay = backend.window_system.add(std::make_unique<test::FakeWindow>("overlay"));
    backend.window_system.primary = monitor(0, 0, 1920, 1080, 1.0);
    test::FakeForegroundWindow foreground;
    ASSERT_TRUE(show_overlay(app, &foreground));
    EXPECT_EQ(overlay.position, (Point{760, 720}));
    // The fake reports no active window, so there is nothing to hand the foreground back to and no
    // activation is attempted.
    EXPECT_TRUE(foreground.activated.empty());
}

TEST_F(OverlayPlacement, UnreadableSizeAndScaleFallBack) {
    auto& overlay =
        backend.window_system.add(std::make_unique<test::FakeWindow>("overlay", Size{0, 0}, std::nan("")));
    backend.window_system.primary = monitor(0, 0, 1920, 1080, 1.0);
    ASSERT_TRUE(position_and_show_overlay(app));
    // This is the place for 400x300 at scale 1. Taking the zero size literally would give (960,
    // 1020), and the NaN scale must not reach the arithmetic.
    EXPECT_EQ(overlay.position, (Point{760, 720}));
    // No shadow_off appears here, unlike in the list recorded for show_overlay: this function only
    // places and shows.
    EXPECT_EQ(overlay.calls, (std::vector<std::string>{"set_position", "show"}));
}

TEST_F(OverlayPlacement, NoMonitorShowsWhereTheWindowWas) {
    auto& overlay = backend.window_system.add(std::make_unique<test::FakeWindow>("overlay"));
    ASSERT_TRUE(position_and_show_overlay(app));
    // Lack of a position is not a failure: the move is skipped and the window is still shown.
    EXPECT_EQ(overlay.calls, (std::vector<std::string>{"show"}));
}

TEST_F(OverlayPlacement, ResizePlacesForTheNewSizeUnconverted) {
    auto& overlay =
        backend.window_system.add(std::make_unique<test::FakeWindow>("overlay", Size{400, 300}, 2.0));
    insertion::set_captured_monitor_info(CapturedMonitorInfo{1.0, 0, 0, 1920, 1080});
    insertion::set_captured_taskbar_inset(TaskbarInset{40.0, true});
    // The size is used as given, although window and monitor scales differ: (1920 - 500) / 2 = 710
    // and 1080 - 200 - 43 = 837. Converting from scale 2 to 1 would place a 250x100 window at
    // (835, 937).
    ASSERT_TRUE(resize_overlay(app, {500, 200}));
    EXPECT_EQ(overlay.size, (Size{500, 200}));
    EXPECT_EQ(overlay.position, (Point{710, 837}));
}

TEST_F(OverlayPlacement, PlainWindowOperations) {
    auto& overlay = backend.window_system.add(std::make_unique<test::FakeWindow>("overlay"));
    // An explicit position is passed on as it is, even far off any screen; no monitor is
    // consulted.
    ASSERT_TRUE(set_overlay_position(app, {-5000, 12}));
    EXPECT_EQ(overlay.position, (Point{-5000, 12}));
    EXPECT_EQ(get_overlay_size(app), (Size{400, 300}));
    // The foreground window is optional: with a null pointer the overlay is shown without any
    // hand-back.
    ASSERT_TRUE(show_overlay(app, nullptr));
    ASSERT_TRUE(hide_overlay(app));
    EXPECT_FALSE(overlay.visible);
}

TEST_F(OverlayPlacement, EveryOperationNeedsTheWindow) {
    test::FakeForegroundWindow foreground;
    // Not zero, so that a hand-back would be recorded; the last check then proves that
    // show_overlay gives up before activating anything when the window is missing.
    foreground.active = 7;
    const std::string missing = "Overlay window not found";
    EXPECT_EQ(show_overlay(app, &foreground).error(), missing);
    EXPECT_EQ(position_and_show_overlay(app).error(), missing);
    EXPECT_EQ(hide_overlay(app).error(), missing);
    EXPECT_EQ(set_overlay_position(app, {0, 0}).error(), missing);
    EXPECT_EQ(get_overlay_size(app).error(), missing);
    EXPECT_EQ(resize_overlay(app, {1, 1}).error(), missing);
    EXPECT_TRUE(foreground.activated.empty());
}

}  // namespace
}  // namespace voxlane::shell
