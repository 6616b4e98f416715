// The process logger: the log file under the local application-data folder and the filter and style
// from the environment.
#pragma once

#include <cstdint>
#include <filesystem>

namespace voxlane::shell {

// A log file larger than this is emptied at start; one of exactly this size is kept.
inline constexpr std::uintmax_t k_log_size_limit = 5ull * 1024 * 1024;

// $XDG_DATA_HOME/Voxlane/logs/voxlane.log ("./Voxlane/logs/voxlane.log" when the folder is unknown).
[[nodiscard]] std::filesystem::path log_file_path();

// Prepares the log folder and file and installs the process logger (filter from VOXLANE_LOG, default
// "info"; colour style of the stderr-only layout from VOXLANE_LOG_STYLE). Nothing here is fatal: when
// the file cannot be opened the records go to standard error only. Call once, first thing.
void start_logging();

}  // namespace voxlane::shell
