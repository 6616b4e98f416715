// A FrameTransport that plays a script: what connecting gives, which sends fail, which frames
// arrive. It records what the session sent, so tests see the wire without a socket.
#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "transcription/streaming_session.h"

namespace voxlane::test {

using transcription::Frame;
using transcription::FrameKind;
using transcription::TransportFailure;

struct SentFrame {
    bool text;
    std::string payload;
    bool operator==(const SentFrame&) const = default;
};

struct Script {
    std::expected<void, TransportFailure> connect = {};
    // Runs while "connecting", before the outcome above (a token handed over meanwhile, ...).
    std::function<void()> during_connect;
    // Send number (0 auth, 1 configuration, 2 audio, 3 stop) -> the error it fails with.
    std::map<int, std::string> failing_sends;
    // Read in order; once they run out, a read reaches its deadline.
    std::deque<std::expected<Frame, TransportFailure>> frames;
};

inline Frame text_frame(std::string text) { return Frame{FrameKind::text, std::move(text)}; }
inline Frame kind_frame(FrameKind kind, std::string payload = {}) { return Frame{kind, std::move(payload)}; }
inline std::unexpected<TransportFailure> transport_failure(TransportFailure::Kind kind,
                                                           std::string text = {}) {
    return std::unexpected(TransportFailure{kind, std::move(text)});
}

class ScriptedTransport final : public transcription::FrameTransport {
  public:
    explicit ScriptedTransport(Script script) : m_script(std::move(script)) {}

    boost::asio::awaitable<std::expected<void, TransportFailure>> connect(
        std::string address, std::chrono::milliseconds) override {
        addresses.push_back(std::move(address));
        if (m_script.during_connect) m_script.during_connect();
        co_return m_script.connect;
    }
    boost::asio::awaitable<std::expected<void, std::string>> send_text(std::string text) override {
        co_return record({true, std::move(text)});
    }
    boost::asio::awaitable<std::expected<void, std::string>> send_binary(
        std::vector<std::uint8_t> bytes) override {
        co_return record({false, std::string(bytes.begin(), bytes.end())});
    }
    boost::asio::awaitable<std::expected<Frame, TransportFailure>> read_frame(Clock::time_point,
                                                                              bool report_control) override {
        reads_reporting_control.push_back(report_control);
        if (m_script.frames.empty()) co_return transport_failure(TransportFailure::Kind::timed_out);
        auto next = std::move(m_script.frames.front());
        m_script.frames.pop_front();
        co_return next;
    }
    void drop() override { ++drops; }

    std::vector<std::string> addresses;
    std::vector<SentFrame> sent;
    std::vector<bool> reads_reporting_control;
    int drops = 0;

  private:
    std::expected<void, std::string> record(SentFrame frame) {
        const int index = m_sends++;
        if (auto failing = m_script.failing_sends.find(index); failing != m_script.failing_sends.end())
            return std::unexpected(failing->second);
        sent.push_back(std::move(frame));
        return {};
    }
    Script m_script;
    int m_sends = 0;
};

// Runs one session over `transport` to its end on a private io_context.
inline transcription::SessionOutcome run_session(transcription::FrameTransport& transport,
                                                 const transcription::TranscriptionClient& client,
                                                 transcription::SessionRequest request) {
    boost::asio::io_context io;
    std::optional<transcription::SessionOutcome> outcome;
    boost::asio::co_spawn(io, transcription::run_streaming_session(transport, client, std::move(request)),
                          [&](std::exception_ptr e, transcription::SessionOutcome o) {
                              if (e) std::rethrow_exception(e);
                              outcome = std::move(o);
                          });
    io.run();
    return std::move(*outcome);
}

}  // namespace voxlane::test
