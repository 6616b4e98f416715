#pragma once

#include <string_view>

namespace voxlane::shell {

// The tray icon's PNG bytes, built into the program.
[[nodiscard]] std::string_view tray_icon_png();

}  // namespace voxlane::shell
