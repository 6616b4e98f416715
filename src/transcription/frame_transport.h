// The few socket operations a streaming session needs, so that the session's logic can run over a
// real WebSocket or over a scripted stand-in in tests.
#pragma once

// clang-format off
#include <utility>  // first: Boost 1.74's awaitable.hpp uses std::exchange without including it
#include <boost/asio/awaitable.hpp>
// clang-format on
#include <boost/asio/any_io_executor.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace voxlane::transcription {

enum class FrameKind { text, binary, ping, pong, close };

struct Frame {
    FrameKind kind = FrameKind::text;
    // The message of a text or binary frame; for a close frame its reason: the reason text (possibly
    // empty) when the frame carried a status code, "Unknown" when it carried none.
    std::string payload;
};

struct TransportFailure {
    enum class Kind {
        timed_out,      // the limit of the operation passed
        end_of_stream,  // the peer ended the connection without a close frame
        error,          // any other failure; `text` is the library's message
    };
    Kind kind = Kind::error;
    std::string text;
};

class FrameTransport {
  public:
    using Clock = std::chrono::steady_clock;
    virtual ~FrameTransport() = default;

    // Opens the connection and completes the WebSocket handshake within `limit`.
    virtual boost::asio::awaitable<std::expected<void, TransportFailure>> connect(
        std::string address, std::chrono::milliseconds limit) = 0;
    // Each message goes out as one unfragmented frame. No limit: a slow upload is not cut off.
    virtual boost::asio::awaitable<std::expected<void, std::string>> send_text(std::string text) = 0;
    virtual boost::asio::awaitable<std::expected<void, std::string>> send_binary(
        std::vector<std::uint8_t> bytes) = 0;
    // The next frame that arrives before `deadline`. Pings and pongs are answered or ignored unless
    // `report_control` asks for them to end the read as a frame of their own.
    virtual boost::asio::awaitable<std::expected<Frame, TransportFailure>> read_frame(
        Clock::time_point deadline, bool report_control) = 0;
    // Ends the connection at once without a close frame. Safe to call more than once.
    virtual void drop() = 0;
};

// The WebSocket transport (wss with verified TLS against the system's CA store; plain ws only to
// loopback hosts). Its operations run on `executor`, which must not run them in parallel (a strand).
[[nodiscard]] std::unique_ptr<FrameTransport> make_websocket_transport(boost::asio::any_io_executor executor);

}  // namespace voxlane::transcription
