/*
 * Stores, finds, reads and deletes one recording file per transcription id. Each of these
 * operations gets its path from audio_file_path, so an id is checked and reduced to a plain file
 * name before any recording is touched. Reading and deleting go through find_local_audio, which
 * tells a missing recording from a failure. Nothing is cached between calls: the folder itself is
 * the only record of which recordings exist.
 */
#include "db/local_audio.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "db/database.h"
#include "db/db_log.h"
#include "db/private_files.h"
#include "framework/final_component.h"

namespace voxlane::db {

namespace {

// Nothing at all at the path (a dangling link counts as something).
bool nothing_at(const std::filesystem::path& path) {
    // symlink_status looks at the link itself, where status would follow it and report a dangling
    // link as missing.
    std::error_code error;
    return !std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace

std::expected<std::filesystem::path, std::string> audio_dir_in(const std::filesystem::path& data) {
    const auto dir = data / k_audio_folder;
    // Whatever already lies at the path is used as it stands, so an audio folder that is a link to
    // another folder keeps working.
    if (nothing_at(dir)) {
        if (auto made = make_private_folder(dir); !made)
            return std::unexpected(fmt::format("Failed to create audio directory: {}", made.error()));
    }
    return dir;
}

std::expected<std::filesystem::path, std::string> get_audio_dir(framework::App& app) {
    (void)app;
    auto data = app_data_folder();
    if (!data) return std::unexpected(data.error());
    return audio_dir_in(*data);
}

std::expected<std::filesystem::path, std::string> audio_file_path(const std::filesystem::path& dir,
                                                                  std::string_view id) {
    // Only the id's final component names the file, so every recording lies directly in the folder.
    // A NUL would cut the name short at the system call; an empty or dot component names no recording.
    const std::string_view name = framework::final_component(id);
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos)
        return std::unexpected(std::string("Invalid transcription id"));
    // The suffix is appended rather than set as an extension, so a dot in the id survives:
    // "x/rec.1" gives "rec.1.pcm". Ids that share a final component share a file.
    return dir / (std::string(name) + ".pcm");
}

std::expected<std::filesystem::path, std::string> write_local_audio_in(
    const std::filesystem::path& dir, std::string_view id, const std::vector<std::uint8_t>& bytes) {
    auto path = audio_file_path(dir, id);
    if (!path) return path;
    if (auto created = create_private_file(*path); !created)
        return std::unexpected(fmt::format("Failed to write audio file: {}", created.error()));
    std::ofstream out(*path, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing here flushes the buffer while the result can still be checked; the destructor would
    // drop a write error such as a full disk.
    if (out) out.close();
    if (!out) return std::unexpected(fmt::format("Failed to write audio file: {}", std::strerror(errno)));
    db_log()->info("[LocalAudio] Saved {} bytes for transcription {} at {}", bytes.size(), id,
                   path->string());
    return path;
}

std::expected<std::filesystem::path, std::string> write_local_audio(framework::App& app, std::string_view id,
                                                                    const std::vector<std::uint8_t>& bytes) {
    auto dir = get_audio_dir(app);
    if (!dir) return dir;
    return write_local_audio_in(*dir, id, bytes);
}

std::expected<std::optional<std::filesystem::path>, std::string> find_local_audio(
    const std::filesystem::path& dir, std::string_view id) {
    auto path = audio_file_path(dir, id);
    if (!path) return std::unexpected(path.error());
    if (nothing_at(*path)) return std::optional<std::filesystem::path>{};
    return std::optional<std::filesystem::path>(std::move(*path));
}

std::expected<std::vector<std::uint8_t>, std::string> read_local_audio(const std::filesystem::path& dir,
                                                                       std::string_view id) {
    auto path = find_local_audio(dir, id);
    if (!path) return std::unexpected(path.error());
    if (!*path) return std::unexpected(fmt::format("Local audio file not found: {}", id));
    std::ifstream in(**path, std::ios::binary);
    if (!in) return std::unexpected(fmt::format("Failed to read audio file: {}", std::strerror(errno)));
    // In blocks, not byte by byte: a minute of audio is close to two megabytes.
    std::vector<std::uint8_t> bytes;
    constexpr std::size_t k_block = 64 * 1024;
    // Each round grows the buffer by a block and shrinks it to what arrived. A file of 150000
    // bytes gives 65536, 65536 and 18928; the short third read sets the end-of-file and fail bits
    // and ends the loop.
    for (;;) {
        const std::size_t have = bytes.size();
        bytes.resize(have + k_block);
        in.read(reinterpret_cast<char*>(bytes.data() + have), static_cast<std::streamsize>(k_block));
        bytes.resize(have + static_cast<std::size_t>(in.gcount()));
        if (!in) break;
    }
    // Reaching the end sets the fail bit even when all went well, so only the bad bit tells a read
    // error from the end of the file.
    if (in.bad()) return std::unexpected(fmt::format("Failed to read audio file: {}", std::strerror(errno)));
    return bytes;
}

std::expected<bool, std::string> delete_local_audio(const std::filesystem::path& dir, std::string_view id) {
    auto path = find_local_audio(dir, id);
    if (!path) return std::unexpected(path.error());
    if (!*path) return false;
    std::error_code error;
    // Removes a link itself, not its target. A file already gone by now is no error.
    std::filesystem::remove(**path, error);
    if (error) return std::unexpected(fmt::format("Failed to delete audio file: {}", error.message()));
    db_log()->info("[LocalAudio] Deleted local audio for {}", id);
    return true;
}

}  // namespace voxlane::db
