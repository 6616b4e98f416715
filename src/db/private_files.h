// The history is the user's alone: the data folder, the database with its journal files and the
// recordings folder are kept unreadable by other users.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace voxlane::db {

inline constexpr unsigned k_private_folder_mode = 0700;
inline constexpr unsigned k_private_file_mode = 0600;

// Creates `folder` (and missing parents) when absent and leaves it 0700. Errors: the system's text.
[[nodiscard]] std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder);

// Creates `path` empty with mode 0600 when nothing is there, so that whatever is written to it later
// (SQLite gives its journal files the database's mode) is private from the start. Errors: the
// system's text.
[[nodiscard]] std::expected<void, std::string> create_private_file(const std::filesystem::path& path);

// Takes the group and other bits off what the program keeps in the data folder `data`: the folder,
// the database and its -wal, -shm and -journal files, the recordings folder and its files. Links are
// left alone (not followed). Returns how many entries were changed; logs one line when any were.
std::size_t tighten_data_folder(const std::filesystem::path& data);

}  // namespace voxlane::db
