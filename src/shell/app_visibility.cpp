#include "shell/app_visibility.h"

#include "framework/log.h"

namespace voxlane::shell {

void set_menu_bar_visibility(framework::App& app, bool visible) {
    // The event bus drops what it cannot deliver; there is no failure to report here.
    app.emit("menu-bar-visibility-changed", framework::Json(visible));
    log::module("app_visibility")->info("Menu bar visibility preference: {}", visible ? "show" : "hide");
}

}  // namespace voxlane::shell
