// Folders of the user's session that the program reads and writes.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace voxlane::platform {

// The local application-data folder: $XDG_DATA_HOME, else ~/.local/share.
// Error "Could not find the local data folder" when neither HOME nor XDG_DATA_HOME is usable.
[[nodiscard]] std::expected<std::filesystem::path, std::string> local_data_dir();

// The application's data folder: local_data_dir() / identifier ("com.voxlane.desktop"). Not created.
[[nodiscard]] std::expected<std::filesystem::path, std::string> app_data_dir(const std::string& identifier);

// The Downloads folder: XDG user dir DOWNLOAD (from $XDG_CONFIG_HOME/user-dirs.dirs), else ~/Downloads.
[[nodiscard]] std::expected<std::filesystem::path, std::string> downloads_dir();

// The user's preferred UI languages, most preferred first, from LANGUAGE (colon separated), then
// LC_ALL, LC_MESSAGES, LANG. Encodings and modifiers are stripped, "_" becomes "-" ("pt_BR.UTF-8" ->
// "pt-BR"); "C" and "POSIX" are skipped.
[[nodiscard]] std::vector<std::string> preferred_ui_languages();

}  // namespace voxlane::platform
