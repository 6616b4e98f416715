/*
 * Keeps entries closed to other users by file mode: new ones are created private, existing ones
 * lose their group and other bits. The two creating functions accept an entry that is already
 * there and leave its mode alone, so narrowing older entries falls to tighten_data_folder. That
 * pass is best effort: an entry that is missing or cannot be changed is just not counted.
 */
#include "db/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <expected>
#include <system_error>

#include "db/database.h"
#include "db/db_log.h"
#include "db/local_audio.h"

namespace voxlane::db {

namespace {

enum class Kind { File, Folder };

// Drops the group and other bits of a file or folder of ours; links, entries of another kind and
// other users' entries are left as they are. True when the mode changed.
bool tighten(const std::filesystem::path& path, Kind kind) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false;
    if (kind == Kind::File ? !S_ISREG(info.st_mode) : !S_ISDIR(info.st_mode)) return false;
    if (info.st_uid != ::geteuid() || (info.st_mode & 077) == 0) return false;
    // Masking only removes bits: 0644 becomes 0600, 0755 becomes 0700.
    return ::chmod(path.c_str(), info.st_mode & 0700) == 0;
}

}  // namespace

std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder) {
    std::error_code error;
    // The link itself is examined, so even a dangling one counts as present.
    if (!std::filesystem::exists(std::filesystem::symlink_status(folder, error))) {
        std::filesystem::create_directories(folder, error);
        if (error) return std::unexpected(error.message());
        // create_directories leaves modes to the umask; only the last folder is narrowed here, not
        // parents created with it.
        if (::chmod(folder.c_str(), k_private_folder_mode) != 0) return std::unexpected(std::strerror(errno));
    }
    return {};
}

std::expected<void, std::string> create_private_file(const std::filesystem::path& path) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, k_private_file_mode);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    // O_EXCL makes the check and the creation one step, so an existing file is never opened or
    // truncated.
    if (errno == EEXIST) return {};
    return std::unexpected(std::strerror(errno));
}

std::size_t tighten_data_folder(const std::filesystem::path& data) {
    std::size_t changed = tighten(data, Kind::Folder) ? 1 : 0;
    const std::string database = (data / k_database_file).string();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        changed += tighten(database + suffix, Kind::File);
    const auto audio = data / k_audio_folder;
    changed += tighten(audio, Kind::Folder);
    struct stat info {};
    // directory_iterator would follow a link, hence the check for a real folder; subfolders are
    // not entered.
    if (::lstat(audio.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(audio, error))
            changed += tighten(entry.path(), Kind::File);
    }
    if (changed > 0)
        db_log()->info("Made the data folder private to this user ({} entries were open to others)", changed);
    return changed;
}

}  // namespace voxlane::db
