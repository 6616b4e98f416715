/*
 * Works out where the overlay belongs and applies that to its window. The show and resize
 * operations share one path: find the window, settle its size in pixels of the target monitor,
 * compute the corner from the monitor and margin, then move it. When no position can be computed
 * the window stays where it is and the operation still succeeds. The captured monitor and panel
 * inset are read afresh on each call, so a new capture takes effect at the next placement.
 */
#include "shell/overlay_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/log.h"
#include "insertion/captured_monitor.h"

namespace voxlane::shell {

namespace {

using framework::Point;
using framework::Size;
using framework::Window;

constexpr Size k_fallback_size{400, 300};
// Both distances are in logical points and are multiplied by the monitor's scale before use.
constexpr double k_gap_above_panel_points = 3.0;
constexpr double k_margin_without_inset_points = 60.0;

std::shared_ptr<spdlog::logger> monitor_log() { return log::module("monitor"); }

// Limits before narrowing; a bare cast would wrap a large coordinate round to an unrelated one.
std::int32_t clamp_i32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Drops the fraction toward zero and limits to the signed 32-bit range; not-a-number gives 0.
std::int32_t trunc_i32(double v) {
    if (std::isnan(v)) return 0;
    // Converting a double outside the integer's range is undefined behaviour, so both limits are
    // tested before the cast. Infinities end at the limits too.
    if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

// Limits to 0 … 2^32-1 and drops the fraction; not-a-number gives 0.
std::uint32_t trunc_u32(double v) {
    if (std::isnan(v) || v <= 0) return 0;
    if (v >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

// Guards the division in target_size: a scale of zero, below zero, infinite or not-a-number is
// refused there and replaced by 1.0.
bool usable_scale(double s) { return std::isfinite(s) && s > 0; }

// The overlay's logical size expressed in physical pixels of the target monitor.
Size target_size(const Window& window) {
    // The outer size is in pixels at the window's own scale, so it is divided by that scale and
    // multiplied by the target's. For example, 800x600 at scale 2 is 400x300 logical, which
    // becomes 600x450 on a captured monitor of scale 1.5.
    Size outer = window.outer_size();
    // Replaced only when both sides are zero; a single zero side is kept.
    if (outer.width == 0 && outer.height == 0) outer = k_fallback_size;
    double own_scale = window.scale_factor();
    if (!usable_scale(own_scale)) own_scale = 1.0;
    const auto cached = insertion::get_captured_monitor_info();
    const double target_scale = cached ? cached->scale : 1.0;
    return {trunc_u32(outer.width / own_scale * target_scale),
            trunc_u32(outer.height / own_scale * target_scale)};
}

void move_to_placement(framework::App& app, Window& window, Size size) {
    if (auto position = calculate_overlay_position(app, size.width, size.height))
        window.set_position(*position);
}

Window* find_overlay(framework::App& app) { return app.window(k_overlay_label); }

}  // namespace

std::optional<Point> calculate_overlay_position(framework::App& app, std::uint32_t width,
                                                std::uint32_t height) {
    std::int64_t mx, my, mw, mh;
    double scale;
    std::int64_t margin;
    // Either branch below fills the same five monitor values, so the arithmetic after them does
    // not depend on the source.
    const auto cached = insertion::get_captured_monitor_info();
    if (cached) {
        mx = cached->x;
        my = cached->y;
        mw = cached->width;
        mh = cached->height;
        scale = cached->scale;
    } else {
        monitor_log()->warn("No monitor cached from the last recording; using the primary monitor");
        auto* windows = app.windows();
        if (!windows) {
            monitor_log()->error("Error getting primary monitor: {}", "no window system");
            return std::nullopt;
        }
        auto primary = windows->primary_monitor();
        if (!primary) {
            monitor_log()->warn("No primary monitor found");
            return std::nullopt;
        }
        mx = primary->bounds.position.x;
        my = primary->bounds.position.y;
        mw = primary->bounds.size.width;
        mh = primary->bounds.size.height;
        scale = primary->scale_factor;
    }
    const auto inset = insertion::get_captured_taskbar_inset();
    // Each product loses its fraction before the sum: an inset of 30.5 points at scale 1.5 gives
    // 45 and the gap gives 4, so 49, where cutting the sum would give 50.
    if (inset)
        margin = std::int64_t{trunc_i32(inset->inset_points * scale)} +
                 trunc_i32(k_gap_above_panel_points * scale);
    else
        margin = trunc_i32(k_margin_without_inset_points * scale);

    // 64-bit throughout: a width near 2^32 from `resize_overlay` must not wrap around.
    const std::int32_t x = clamp_i32(mx + (mw - std::int64_t{width}) / 2);
    // On a 1920x1080 monitor at (0, 0) with scale 1 and no inset, a 400x300 overlay lands at x =
    // (1920 - 400) / 2 = 760 and y = 1080 - 300 - 60 = 720. An overlay wider than the monitor gets
    // a corner left of the monitor's edge, as the result is not held inside its bounds.
    const std::int32_t y = clamp_i32(my + mh - std::int64_t{height} - margin);

    if (cached)
        monitor_log()->info(
            "Overlay position (native): ({}, {}) on monitor ({}, {}, {}x{}), scale={}, inset={}pt, "
            "effective_margin={}",
            x, y, mx, my, mw, mh, scale, inset ? inset->inset_points : 0.0, margin);
    else
        monitor_log()->info("Primary monitor overlay at ({}, {}), scale={}, effective_margin={}", x, y, scale,
                            margin);
    return Point{x, y};
}

std::expected<void, std::string> position_and_show_overlay(framework::App& app) {
    Window* window = find_overlay(app);
    if (!window) return std::unexpected(std::string(k_overlay_not_found));
    // Placed before it is shown, so that it does not appear at its old position first.
    move_to_placement(app, *window, target_size(*window));
    window->show();
    return {};
}

std::expected<void, std::string> show_overlay(framework::App& app, platform::ForegroundWindow* foreground) {
    Window* window = find_overlay(app);
    if (!window) return std::unexpected(std::string(k_overlay_not_found));
    move_to_placement(app, *window, target_size(*window));
    // Read before the show, because showing the overlay may itself change which window is in
    // front.
    const auto previous = foreground ? foreground->current() : std::nullopt;
    window->show();
    window->set_shadow(false);
    // The posted task keeps the raw service pointer, which must stay valid until the task runs. A
    // failed hand-back is ignored, so the call reports success once the overlay is shown.
    if (previous) {
        // Behind the show in the main thread's queue, so the hand-back follows the map request.
        app.post([foreground, handle = *previous] { (void)foreground->activate(handle); });
    }
    return {};
}

std::expected<void, std::string> hide_overlay(framework::App& app) {
    Window* window = find_overlay(app);
    if (!window) return std::unexpected(std::string(k_overlay_not_found));
    window->hide();
    return {};
}

std::expected<void, std::string> set_overlay_position(framework::App& app, Point position) {
    Window* window = find_overlay(app);
    if (!window) return std::unexpected(std::string(k_overlay_not_found));
    window->set_position(position);
    return {};
}

std::expected<Size, std::string> get_overlay_size(framework::App& app) {
    Window* window = find_overlay(app);
    if (!window) return std::unexpected(std::string(k_overlay_not_found));
    // Passes on what the window reports, even 0x0; the fallback size is used for placement only.
    return window->outer_size();
}

std::expected<void, std::string> resize_overlay(framework::App& app, Size size) {
    Window* window = find_overlay(app);
    if (!window) return std::unexpected(std::string(k_overlay_not_found));
    window->set_size(size);
    // Uses the requested size instead of asking the window, so the placement does not depend on
    // when the window reports its new size.
    move_to_placement(app, *window, size);
    return {};
}

platform::ForegroundWindow* foreground_window_service(framework::App& app) {
    // The namespace is needed: the bare name would find this function and call it again without
    // end.
    return platform::foreground_window_service(app);
}

}  // namespace voxlane::shell
