#include "shell/platform_services.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "framework/final_component.h"
#include "framework/log.h"
#include "platform/known_folders.h"

namespace voxlane::shell {

namespace {

std::string failed(std::string_view reason) { return "Failed to save audio: " + std::string(reason); }

}  // namespace

std::expected<std::string, std::string> save_audio_to_downloads(const std::vector<std::uint8_t>& bytes,
                                                                std::string_view name,
                                                                const RevealFile& reveal) {
    auto downloads = platform::downloads_dir();
    if (!downloads) return std::unexpected(std::string("Could not find Downloads directory"));
    // A NUL would cut the name short at the system call and write a different file than asked for.
    if (name.find('\0') != std::string_view::npos) return std::unexpected(failed("file name contains NUL"));
    // Only the final component names the file, so nothing is written outside the Downloads folder.
    name = framework::final_component(name);
    if (name.empty() || name == "." || name == "..") return std::unexpected(failed("Is a directory"));

    std::error_code ec;
    // A fresh account may have no Downloads folder yet.
    std::filesystem::create_directories(*downloads, ec);
    const std::filesystem::path path = *downloads / std::string(name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(failed(std::strerror(errno)));
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string reason = n < 0 ? std::strerror(errno) : "short write";
            ::close(fd);
            return std::unexpected(failed(reason));
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) return std::unexpected(failed(std::strerror(errno)));

    log::root()->info("Saved audio to Downloads: {}", path.string());
    if (reveal) reveal(path);
    // The reply writer turns bytes that are not UTF-8 into U+FFFD.
    return path.string();
}

std::string get_system_locale() {
    auto languages = platform::preferred_ui_languages();
    return languages.empty() ? std::string("en") : languages.front();
}

}  // namespace voxlane::shell
