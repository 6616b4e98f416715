// Showing a file to the user in the desktop's file manager.
#pragma once

#include <filesystem>

namespace voxlane::platform {

// Opens the folder holding `file` in the default file manager, without waiting for it. A failure to
// start one is not reported: the caller's work is done either way.
void reveal_in_file_manager(const std::filesystem::path& file);

}  // namespace voxlane::platform
