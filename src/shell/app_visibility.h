// The user's preferences for a dock entry and a menu-bar icon. Nothing on this desktop is shown or
// hidden by them: the menu-bar preference is announced to the windows and logged, the dock one ignored.
#pragma once

#include "framework/app.h"
#include "shell/command/record.h"

namespace voxlane::shell {

// JSON keys showInDock, showInMenuBar; both required when read.
struct AppVisibilityConfig {
    bool show_in_dock = true;
    bool show_in_menu_bar = true;
    bool operator==(const AppVisibilityConfig&) const = default;
};
VOXLANE_RECORD_CAMEL(AppVisibilityConfig, show_in_dock, show_in_menu_bar)

// Emits `menu-bar-visibility-changed` with `visible` to every window and logs the preference.
void set_menu_bar_visibility(framework::App& app, bool visible);

}  // namespace voxlane::shell
