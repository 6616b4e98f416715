// Placement and visibility of the overlay window: bottom centre of the monitor the user works on,
// just above that monitor's bottom panel. Every operation except `calculate_overlay_position` fails
// with "Overlay window not found" when there is no window labelled "overlay".
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "framework/app.h"
#include "framework/window.h"
#include "platform/foreground_window.h"

namespace voxlane::shell {

inline constexpr const char* k_overlay_label = "overlay";
inline constexpr const char* k_overlay_not_found = "Overlay window not found";

// The overlay's top-left corner for an overlay of `width` by `height` physical pixels of the target
// monitor: the monitor cached by the last context capture, else the primary monitor. None when no
// monitor can be determined. Computed in 64 bits and limited to the 32-bit range. Never fails.
[[nodiscard]] std::optional<framework::Point> calculate_overlay_position(framework::App& app,
                                                                         std::uint32_t width,
                                                                         std::uint32_t height);

// Places the overlay for its current size and shows it. Used by the transcription result handling.
[[nodiscard]] std::expected<void, std::string> position_and_show_overlay(framework::App& app);

// Places and shows the overlay, turns its shadow off and hands the foreground back to the window that
// had it before (when `foreground` is given).
[[nodiscard]] std::expected<void, std::string> show_overlay(framework::App& app,
                                                            platform::ForegroundWindow* foreground);

[[nodiscard]] std::expected<void, std::string> hide_overlay(framework::App& app);
// Moves the overlay's top-left corner to `position`, unchanged: no clamping, no monitor check.
[[nodiscard]] std::expected<void, std::string> set_overlay_position(framework::App& app,
                                                                    framework::Point position);
[[nodiscard]] std::expected<framework::Size, std::string> get_overlay_size(framework::App& app);
// Sets the overlay's size in physical pixels, then places it for that size.
[[nodiscard]] std::expected<void, std::string> resize_overlay(framework::App& app, framework::Size size);

// The managed foreground-window service, created and registered on first use; null when the display
// cannot be reached.
[[nodiscard]] platform::ForegroundWindow* foreground_window_service(framework::App& app);

}  // namespace voxlane::shell
