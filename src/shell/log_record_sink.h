// Writes each log record as one line to the terminal and, when the log file is open, appends the
// same line to it. Records are formatted on the calling thread; only the file append is serialised,
// so lines never interleave in the file.
#pragma once

#include <spdlog/sinks/sink.h>

#include <mutex>
#include <string>

namespace voxlane::shell {

class LogRecordSink final : public spdlog::sinks::sink {
  public:
    // With a file: "[2026-03-01T09:15:02.123Z INFO voxlane_desktop_lib::db] message".
    // Without (file_fd < 0): the level padded to five columns, coloured when `colour` is set.
    // The terminal (standard error, or the descriptor it was moved to) gets the records from
    // `terminal_level` up; spdlog::level::off gives it none.
    LogRecordSink(int file_fd, bool colour, int terminal_fd = 2,
                  spdlog::level::level_enum terminal_level = spdlog::level::trace);
    ~LogRecordSink() override;
    LogRecordSink(const LogRecordSink&) = delete;
    LogRecordSink& operator=(const LogRecordSink&) = delete;

    // The line of one record, line feed included.
    [[nodiscard]] static std::string format(const spdlog::details::log_msg& msg, bool file_layout,
                                            bool colour);

    void log(const spdlog::details::log_msg& msg) override;
    void flush() override {}
    void set_pattern(const std::string&) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

  private:
    int m_fd;
    bool m_colour;
    int m_terminal_fd;
    spdlog::level::level_enum m_terminal_level;
    std::mutex m_file_mutex;
};

}  // namespace voxlane::shell
