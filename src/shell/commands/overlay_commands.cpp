// Overlay window commands: placing, showing, hiding, moving and sizing the overlay.
#include <utility>

#include "shell/command/command_table.h"
#include "shell/overlay_placement.h"

namespace voxlane::shell::commands {

using namespace command;

// Each entry pairs the keys in params with the lambda's parameters by position, so the two lists
// must keep the same order and types.
void register_overlay_commands(CommandTable& table) {
    // The window service is looked up on each call: registration has no app to ask.
    table.add("show_overlay", params(app_handle()),
              [](framework::App& app) { return show_overlay(app, foreground_window_service(app)); });
    table.add("hide_overlay", params(app_handle()), [](framework::App& app) { return hide_overlay(app); });
    // Signed, so a point left of or above the desktop's origin can be given; the sizes below are
    // unsigned.
    table.add("set_overlay_position", params(app_handle(), arg<std::int32_t>("x"), arg<std::int32_t>("y")),
              [](framework::App& app, std::int32_t x, std::int32_t y) {
                  return set_overlay_position(app, {x, y});
              });
    // The return type is spelled out because the two returns differ, an error and a pair, and a
    // lambda cannot deduce one type from them.
    table.add("get_overlay_size", params(app_handle()),
              [](framework::App& app) -> std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> {
                  auto size = get_overlay_size(app);
                  if (!size) return std::unexpected(size.error());
                  return std::pair{size->width, size->height};
              });
    table.add("resize_overlay",
              params(app_handle(), arg<std::uint32_t>("width"), arg<std::uint32_t>("height")),
              [](framework::App& app, std::uint32_t width, std::uint32_t height) {
                  return resize_overlay(app, {width, height});
              });
}

}  // namespace voxlane::shell::commands
