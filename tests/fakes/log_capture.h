// Captures every log record of the process while alive, at every level: installs itself as the process
// logger, which moves every module's logger to it.
#pragma once

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/log.h"

namespace voxlane::test {

// Log records reach a sink shared with the process logger, which copies them into a list that the
// query methods read. The capture lasts from construction to destruction, and afterwards logging
// is switched off rather than set back to what it was. Queries work on a snapshot, so other
// threads may keep logging meanwhile.
struct LogRecord {
    std::string target;
    spdlog::level::level_enum level;
    std::string message;
};

class LogCapture {
  public:
    LogCapture() : m_sink(std::make_shared<Sink>()) {
        log::install({m_sink}, [](std::string_view) { return spdlog::level::trace; });
    }
    ~LogCapture() {
        log::install({}, [](std::string_view) { return spdlog::level::off; });
    }

    [[nodiscard]] std::vector<LogRecord> records() const {
        std::lock_guard lock(m_sink->records_mutex);
        return m_sink->records;
    }
    // Records whose message equals `message` exactly.
    [[nodiscard]] std::vector<LogRecord> with_message(const std::string& message) const {
        std::vector<LogRecord> out;
        // records() returns a copy, so the lock is not held while matching.
        for (auto& r : records())
            if (r.message == message) out.push_back(r);
        return out;
    }
    [[nodiscard]] bool any_contains(const std::string& text) const {
        // The text may be in the message or in the logger's name.
        for (auto& r : records())
            if (r.message.find(text) != std::string::npos || r.target.find(text) != std::string::npos)
                return true;
        return false;
    }
    void clear() {
        std::lock_guard lock(m_sink->records_mutex);
        m_sink->records.clear();
    }

  private:
    struct Sink : spdlog::sinks::base_sink<std::mutex> {
        // The base class locks its own mutex around sink_it_, but readers come from outside the
        // sink, so the list needs this second one.
        mutable std::mutex records_mutex;
        std::vector<LogRecord> records;

        void sink_it_(const spdlog::details::log_msg& msg) override {
            std::lock_guard lock(records_mutex);
            // The name and payload are views valid only during this call, hence the string copies.
            // The payload is the message without any pattern applied.
            records.push_back({std::string(msg.logger_name.begin(), msg.logger_name.end()), msg.level,
                               std::string(msg.payload.begin(), msg.payload.end())});
        }
        void flush_() override {}
    };
    std::shared_ptr<Sink> m_sink;
};

}  // namespace voxlane::test
