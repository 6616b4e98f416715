#include "shell/platform_services.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "framework/log_target.h"
#include "platform/known_folders.h"

namespace voxlane::shell {

namespace {

// Paths are bytes here; the reply is JSON text, so bytes that are not UTF-8 become U+FFFD.
std::string lossy_utf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool ok = len > 0 && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) ok = (s[i + k] & 0xC0) == 0x80;
        if (ok && len > 1) {
            std::uint32_t cp = c & (0x7F >> len);
            for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
            const std::uint32_t min = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
            ok = cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        }
        if (ok) {
            out.append(bytes, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

std::string failed(std::string_view reason) { return "Failed to save audio: " + std::string(reason); }

}  // namespace

std::string_view final_name_component(std::string_view filename) {
    const auto cut = filename.find_last_of("/\\:");
    return cut == std::string_view::npos ? filename : filename.substr(cut + 1);
}

std::expected<std::string, std::string> save_audio_to_downloads(const std::vector<std::uint8_t>& bytes,
                                                                std::string_view filename,
                                                                const RevealFile& reveal) {
    auto downloads = platform::downloads_dir();
    if (!downloads) return std::unexpected(std::string("Could not find Downloads directory"));
    const std::string_view name = final_name_component(filename);
    // A NUL would cut the name short at the system call and write a different file than asked for.
    if (name.find('\0') != std::string_view::npos) return std::unexpected(failed("file name contains NUL"));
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

    framework::log_target("voxlane_desktop_lib")->info("Saved audio to Downloads: {}", path.string());
    if (reveal) reveal(path);
    return lossy_utf8(path.string());
}

std::string get_system_locale() {
    auto languages = platform::preferred_ui_languages();
    return languages.empty() ? std::string("en") : languages.front();
}

}  // namespace voxlane::shell
