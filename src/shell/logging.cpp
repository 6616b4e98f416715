#include "shell/logging.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "framework/glib_log_bridge.h"
#include "framework/log.h"
#include "platform/known_folders.h"
#include "shell/log_filter.h"
#include "shell/log_record_sink.h"
#include "shell/utf8.h"

namespace voxlane::shell {

namespace {
int g_terminal_fd = STDERR_FILENO;

std::filesystem::path log_dir() {
    auto base = platform::local_data_dir();
    return (base ? *base : std::filesystem::path(".")) / "Voxlane" / "logs";
}

// Creates the folder (its parent exists) and makes it the owner's alone, also when an earlier run
// left it readable by others. A failure shows later, when the file cannot be opened.
void make_private_folder(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directory(dir, ec);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                 ec);
}

bool colour_wanted() {
    const char* style = std::getenv("VOXLANE_LOG_STYLE");
    if (style && std::strcmp(style, "always") == 0) return true;
    if (style && std::strcmp(style, "never") == 0) return false;
    const char* term = std::getenv("TERM");
    return ::isatty(STDERR_FILENO) && !(term && std::strcmp(term, "dumb") == 0);
}
}  // namespace

std::filesystem::path log_file_path() { return log_dir() / "voxlane.log"; }

int terminal_fd() { return g_terminal_fd; }

void restore_terminal_stderr() {
    if (g_terminal_fd != STDERR_FILENO) (void)::dup2(g_terminal_fd, STDERR_FILENO);
}

void start_logging(TerminalLog terminal) {
    const auto path = log_file_path();
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path().parent_path().parent_path(), ec);
    make_private_folder(path.parent_path().parent_path());
    make_private_folder(path.parent_path());
    if (auto size = std::filesystem::file_size(path, ec); !ec && size > k_log_size_limit)
        std::filesystem::resize_file(path, 0, ec);

    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);

    const char* spec = std::getenv("VOXLANE_LOG");
    std::vector<std::string> rejected;
    auto filter = LogFilter::parse(spec && *spec ? spec : "info", &rejected);
    for (const auto& r : rejected) {
        std::string line = "warning: invalid logging spec '" + r + "', ignoring it\n";
        (void)!::write(STDERR_FILENO, line.data(), line.size());
    }

    // A quiet start keeps the terminal on a descriptor of its own and points standard error (inherited
    // by WebKit's helper processes) at the log file.
    auto terminal_level = spdlog::level::trace;
    if (terminal == TerminalLog::when_asked && !(spec && *spec) && fd >= 0) {
        const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (saved >= 0 && ::dup2(fd, STDERR_FILENO) >= 0) {
            g_terminal_fd = saved;
            terminal_level = spdlog::level::err;
        } else if (saved >= 0) {
            ::close(saved);
        }
    }

    auto sink = std::make_shared<LogRecordSink>(fd, fd < 0 && colour_wanted(), g_terminal_fd, terminal_level);
    log::install({sink},
                 [filter = std::move(filter)](std::string_view target) { return filter.level_of(target); });
    // GTK, GLib and WebKit messages become records without a module path, in the same layout.
    framework::route_glib_messages_to(log::unattributed());

    if (is_valid_utf8(path.native())) log::root()->info("Log file: {}", path.native());
}

}  // namespace voxlane::shell
