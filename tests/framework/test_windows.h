// The two windows the framework's tests open: shaped like the product's main window and overlay.
#pragma once

#include <string>
#include <vector>

#include "framework/context.h"

namespace voxlane::framework::testing {

// Tests look the windows up by the labels "main" and "overlay" and check these sizes and flags
// against the X server, so a change here needs the same change in the window tests.
inline std::vector<WindowRecord> main_and_overlay(std::string main_title) {
    WindowRecord main{.label = "main",
                      .url = "index.html",
                      .title = std::move(main_title),
                      .width = 900,
                      .height = 700,
                      .min_width = 800,
                      .min_height = 600,
                      .center = true};
    WindowRecord overlay{.label = "overlay", .url = "overlay.html", .title = "", .width = 400, .height = 300};
    // Each flag set from here on is one the main window leaves at the record's default.
    overlay.visible = false;
    overlay.focus = false;
    overlay.decorations = false;
    overlay.transparent = true;
    overlay.always_on_top = true;
    overlay.skip_taskbar = true;
    overlay.resizable = false;
    overlay.shadow = false;
    return {main, overlay};
}

}  // namespace voxlane::framework::testing
