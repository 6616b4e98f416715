/*
 * Turns a log record into one line of text and writes it straight to file descriptors, without
 * buffering. log formats the line once, sends it to the terminal if the level passes, then appends
 * it to the file under the mutex. Whether a file is open decides the layout for both outputs. The
 * sink owns the file descriptor and closes it, while the terminal descriptor stays the caller's.
 */
#include "shell/log_record_sink.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

namespace voxlane::shell {

namespace {
std::string_view level_name(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace:
            return "TRACE";
        case spdlog::level::debug:
            return "DEBUG";
        case spdlog::level::info:
            return "INFO";
        case spdlog::level::warn:
            return "WARN";
        // Critical records have no name of their own and appear as ERROR.
        default:
            return "ERROR";
    }
}

// Returns the escape sequence that starts the colour; format has to end it with a reset, or the
// colour would run on into the text after it.
std::string_view level_colour(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace:
            return "\x1b[36m";
        case spdlog::level::debug:
            return "\x1b[34m";
        case spdlog::level::info:
            return "\x1b[32m";
        case spdlog::level::warn:
            return "\x1b[33m";
        default:
            return "\x1b[31m";
    }
}

// RFC 3339 in UTC with exactly three fractional digits: 2026-03-01T09:15:02.123Z.
std::string timestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto since = time.time_since_epoch();
    // floor rounds down even before the epoch, which keeps the remainder between 0 and 999 ms:
    // -0.25 s becomes second -1 plus 750 ms.
    auto secs = floor<seconds>(since);
    const auto millis = duration_cast<milliseconds>(since - secs).count();
    const std::time_t t = secs.count();
    std::tm tm{};
    // The reentrant form fills a local struct, so threads formatting at the same time share no
    // buffer.
    gmtime_r(&t, &tm);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", tm.tm_year + 1900, tm.tm_mon + 1,
                       tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
}

// Writes all of `line`, repeating interrupted writes; gives up on any other error.
void write_all(int fd, std::string_view line) {
    while (!line.empty()) {
        const ssize_t n = ::write(fd, line.data(), line.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // A write may take only part of the line; the loop goes on with what is left.
        line.remove_prefix(static_cast<std::size_t>(n));
    }
}
}  // namespace

LogRecordSink::LogRecordSink(int file_fd, bool colour, int terminal_fd,
                             spdlog::level::level_enum terminal_level)
    : m_fd(file_fd), m_colour(colour), m_terminal_fd(terminal_fd), m_terminal_level(terminal_level) {}

LogRecordSink::~LogRecordSink() {
    if (m_fd >= 0) ::close(m_fd);
}

std::string LogRecordSink::format(const spdlog::details::log_msg& msg, bool file_layout, bool colour) {
    // The views carry their length, so neither text needs a terminating NUL.
    const std::string_view target(msg.logger_name.data(), msg.logger_name.size());
    const std::string_view text(msg.payload.data(), msg.payload.size());
    if (file_layout)
        return fmt::format("[{} {} {}] {}\n", timestamp(msg.time), level_name(msg.level), target, text);
    if (!colour)
        return fmt::format("[{} {:<5} {}] {}\n", timestamp(msg.time), level_name(msg.level), target, text);
    // The padding applies to the level name alone; counting the escape sequences in the width
    // would break the column.
    return fmt::format("\x1b[2m[\x1b[0m{} {}{:<5}\x1b[0m {}\x1b[2m]\x1b[0m {}\n", timestamp(msg.time),
                       level_colour(msg.level), level_name(msg.level), target, text);
}

void LogRecordSink::log(const spdlog::details::log_msg& msg) {
    const std::string line = format(msg, m_fd >= 0, m_colour);
    // off is the highest level value, so the comparison alone would still let through a record
    // that itself has level off.
    if (m_terminal_level != spdlog::level::off && msg.level >= m_terminal_level) write_all(m_terminal_fd, line);
    if (m_fd < 0) return;
    // Held across the whole write_all, since one line may need several writes.
    std::lock_guard lock(m_file_mutex);
    write_all(m_fd, line);
}

}  // namespace voxlane::shell
