// Recording files kept on this machine: one raw PCM file per transcription in the "audio" folder beside
// the database, named by the final component of the transcription id with ".pcm" appended.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voxlane::framework {
class App;
}

namespace voxlane::db {

// The recordings folder inside the data folder.
inline constexpr const char* k_audio_folder = "audio";

// The audio folder, created with its parents when missing. Errors: "Failed to get app data directory: {}",
// "Failed to create audio directory: {}".
[[nodiscard]] std::expected<std::filesystem::path, std::string> get_audio_dir(framework::App& app);
[[nodiscard]] std::expected<std::filesystem::path, std::string> audio_dir_in(
    const std::filesystem::path& data);

// The file of a transcription id: the id's final component (the text after its last "/", "\" or ":")
// plus ".pcm", directly in the folder. Error: "Invalid transcription id" for an id holding NUL and for
// a final component that is empty, "." or "..".
[[nodiscard]] std::expected<std::filesystem::path, std::string> audio_file_path(
    const std::filesystem::path& dir, std::string_view id);

// Writes (creating or truncating) the recording and answers its path. Errors: those of get_audio_dir and
// audio_file_path, "Failed to write audio file: {}".
[[nodiscard]] std::expected<std::filesystem::path, std::string> write_local_audio(
    framework::App& app, std::string_view id, const std::vector<std::uint8_t>& bytes);
[[nodiscard]] std::expected<std::filesystem::path, std::string> write_local_audio_in(
    const std::filesystem::path& dir, std::string_view id, const std::vector<std::uint8_t>& bytes);

// The recording's path when a file exists there, else none.
[[nodiscard]] std::expected<std::optional<std::filesystem::path>, std::string> find_local_audio(
    const std::filesystem::path& dir, std::string_view id);
// The recording's bytes. Errors: "Local audio file not found: {id}", "Failed to read audio file: {}".
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> read_local_audio(
    const std::filesystem::path& dir, std::string_view id);
// Removes the recording; whether there was one. Error: "Failed to delete audio file: {}".
[[nodiscard]] std::expected<bool, std::string> delete_local_audio(const std::filesystem::path& dir,
                                                                  std::string_view id);

}  // namespace voxlane::db
