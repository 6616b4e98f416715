// One streaming session: one fresh WebSocket connection that turns one finished recording into one
// final transcription result. Retries and token-refresh waits belong to the callers.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "transcription/frame_transport.h"
#include "transcription/server_message.h"
#include "transcription/transcription_error.h"
#include "transcription/transcription_manager.h"

namespace voxlane::transcription {

struct SessionRequest {
    // 16-bit little-endian PCM, 16 kHz mono; sent as it is in one binary message.
    std::vector<std::uint8_t> audio;
    // The captured application context as the JSON text the caller wrote; none when there was no
    // context or it could not be written.
    std::optional<std::string> app_context;
    std::optional<std::string> style;
};

// A final result (its text may be empty) or the failure kind with its inner text.
using SessionOutcome = std::expected<TranscriptionResult, TranscriptionError>;

// The session over `transport` against `client`'s service, with its limits. The token comes from the
// process's token store. The transport is dropped in every outcome; no close frame is sent.
[[nodiscard]] boost::asio::awaitable<SessionOutcome> run_streaming_session(FrameTransport& transport,
                                                                           const TranscriptionClient& client,
                                                                           SessionRequest request);

// Runs one session over a fresh WebSocket on `executor` (the runtime's task pool). `done` is called
// exactly once, on a thread of that executor. The caller holds the `TranscriptionManager` lock.
void transcribe_via_websocket(boost::asio::any_io_executor executor, TranscriptionClient client,
                              SessionRequest request, std::function<void(SessionOutcome)> done);

// The start of `text` for a log line: all of it when it has at most `max_bytes` bytes, else at most
// `max_bytes` bytes ending on a whole UTF-8 character.
[[nodiscard]] std::string_view debug_excerpt(std::string_view text, std::size_t max_bytes = 200);

}  // namespace voxlane::transcription
