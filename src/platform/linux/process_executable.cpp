#include <filesystem>
#include <string>
#include <system_error>

#include "platform/foreground_window.h"

namespace voxlane::platform {

std::optional<std::string> process_executable_name(std::int32_t pid) {
    if (pid <= 0) return std::nullopt;
    std::error_code error;
    // /proc/PID/exe names the image even when the program was started through a link or a script
    // interpreter's #! line; other users' processes refuse the read, which counts as unreadable.
    auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (error) return std::nullopt;
    std::string name = target.filename().string();
    // An executable replaced on disk while running (a package upgrade) reads "name (deleted)".
    constexpr std::string_view k_deleted = " (deleted)";
    if (name.ends_with(k_deleted)) name.resize(name.size() - k_deleted.size());
    if (name.empty()) return std::nullopt;
    return name;
}

}  // namespace voxlane::platform
