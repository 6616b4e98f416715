// Small platform services for the web interface: saving a recording into Downloads and the
// system's user-interface language.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace voxlane::shell {

using RevealFile = std::function<void(const std::filesystem::path&)>;

// Writes `bytes` into the Downloads folder under the final component of `filename` (the text after
// its last "/", "\" or ":"), replacing a file of that name, then reveals it with `reveal`. Answers the
// written path.
// Errors: "Could not find Downloads directory"; "Failed to save audio: {}" with the system's text,
// also for a name holding NUL ("file name contains NUL") or a final component that names no file
// ("", ".", "..": "Is a directory").
[[nodiscard]] std::expected<std::string, std::string> save_audio_to_downloads(
    const std::vector<std::uint8_t>& bytes, std::string_view filename, const RevealFile& reveal);

// The first of the user's preferred UI languages ("pt-BR"), or "en" when there is none.
[[nodiscard]] std::string get_system_locale();

}  // namespace voxlane::shell
