// Main-window focus and the dock / menu-bar visibility preferences.
#include "framework/log.h"
#include "shell/app_visibility.h"
#include "shell/command/command_table.h"

namespace voxlane::shell::commands {

using namespace command;

void register_main_window_commands(CommandTable& table) {
    table.add("focus_main_window", params(app_handle()),
              [](framework::App& app) -> std::expected<void, std::string> {
                  auto* window = app.window("main");
                  if (!window) return std::unexpected(std::string("Main window not found"));
                  // Only the focus: a hidden window stays hidden, a minimised one minimised.
                  window->set_focus();
                  log::root()->info("Focused Voxlane main window");
                  return {};
              });
    // There is no dock here; the preference is read and has nothing to change.
    table.add("app_set_dock_visibility", params(app_handle(), arg<bool>("visible")),
              [](framework::App&, bool) {});
    table.add("app_set_menu_bar_visibility", params(app_handle(), arg<bool>("visible")),
              [](framework::App& app, bool visible) { set_menu_bar_visibility(app, visible); });
    table.add("app_apply_visibility_config", params(app_handle(), arg<AppVisibilityConfig>("config")),
              [](framework::App& app, const AppVisibilityConfig& config) {
                  set_menu_bar_visibility(app, config.show_in_menu_bar);
              });
    // The preferences are not kept on this side: what this desktop shows is always both.
    table.add("app_get_visibility_config", params(), [] { return AppVisibilityConfig{}; });
}

}  // namespace voxlane::shell::commands
