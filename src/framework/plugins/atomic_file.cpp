#include "framework/plugins/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace voxlane::framework::plugins {

namespace {

int write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        done += std::size_t(n);
    }
    return 0;
}

}  // namespace

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target, const std::string& bytes,
                                                       mode_t mode) {
    // Same folder, so the rename stays on one file system and is atomic. mkstemp creates it 0600, so
    // the content is never readable by others, even before the mode is set.
    std::string temp = (target.parent_path() / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
    bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, bytes) == 0 && ::fsync(fd) == 0;
    int saved = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return std::unexpected(std::string(std::strerror(saved)));
    }
    if (int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace voxlane::framework::plugins
