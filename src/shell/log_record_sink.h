// Writes each log record as one line to standard error and, when the log file is open, appends the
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
    LogRecordSink(int file_fd, bool colour);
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
    std::mutex m_file_mutex;
};

}  // namespace voxlane::shell
