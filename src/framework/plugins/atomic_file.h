// Replacing a file so that readers see the old content or the new one, never a part.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <sys/types.h>

namespace voxlane::framework::plugins {

// Writes `bytes` to a temporary file beside `target` with `mode`, flushes it to disk and renames it over
// `target`. On failure nothing is left behind and `target` is unchanged. Error: the system's text.
[[nodiscard]] std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target,
                                                                     const std::string& bytes, mode_t mode);

}  // namespace voxlane::framework::plugins
