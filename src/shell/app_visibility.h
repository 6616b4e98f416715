// The user's preferences for a dock entry and a menu-bar icon. Nothing on this desktop is shown or
// hidden by them: the menu-bar preference is announced to the windows and logged, the dock one ignored.
#pragma once

#include "framework/app.h"

namespace voxlane::shell {

struct AppVisibilityConfig {
    bool showInDock = true;
    bool showInMenuBar = true;
    bool operator==(const AppVisibilityConfig&) const = default;
};

// Emits `menu-bar-visibility-changed` with `visible` to every window and logs the preference.
void set_menu_bar_visibility(framework::App& app, bool visible);

}  // namespace voxlane::shell
