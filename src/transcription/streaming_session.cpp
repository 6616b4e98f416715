/*
 * Carries one recording through a conversation with the transcription service: authenticate, send
 * the config, the audio and a stop command, then read until the outcome is known. The steps run as
 * one coroutine in a fixed order, each send awaited before the next begins, and a failed step ends
 * the session with a typed error. `run_streaming_session` drops the transport once the steps have
 * returned an outcome. `transcribe_via_websocket` gives the session its own strand and transport,
 * and turns an escaped exception into an ordinary failed outcome for the callback.
 */
#include "transcription/streaming_session.h"

#include <fmt/format.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <nlohmann/json.hpp>

#include "framework/log.h"
#include "transcription/auth_token_store.h"
#include "transcription/strict_json.h"
#include "transcription/transcription_config.h"
#include "transcription/websocket_address.h"

namespace voxlane::transcription {

namespace {

// Handed to the validity check before connecting, since the token still has to be accepted after
// the handshake has taken its time.
constexpr std::uint64_t k_token_margin_seconds = 30;
constexpr std::string_view k_stop_message = R"({"command": "stop"})";

using enum TranscriptionErrorKind;

SessionOutcome failure(TranscriptionErrorKind kind, std::string detail = {}) {
    return std::unexpected(TranscriptionError{kind, std::move(detail)});
}

// For the token "abc" this gives {"token":"abc","type":"auth"}: the ordered JSON type keeps the
// members in insertion order, and the indent of -1 keeps it on one line.
std::string auth_message(const std::string& token) {
    nlohmann::ordered_json message;
    message["token"] = token;
    message["type"] = "auth";
    // The token arrived as a JSON string, so it is valid UTF-8; replacing keeps the writer from throwing.
    return message.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string debug_optional(const std::optional<std::string>& value) {
    return value ? fmt::format("Some(\"{}\")", *value) : std::string("None");
}

// The first frame after the auth message decides; any other outcome ends the session.
std::optional<TranscriptionError> judge_auth_reply(const std::expected<Frame, TransportFailure>& reply,
                                                   spdlog::logger& log) {
    auto refused = [](std::string detail) {
        return TranscriptionError{AuthenticationError, std::move(detail)};
    };
    // An empty return value means accepted. Failures of the transport are sorted out first,
    // because `reply` holds a frame to look at only when the read succeeded.
    if (!reply) {
        switch (reply.error().kind) {
            case TransportFailure::Kind::timed_out:
                log.error("Auth confirmation timed out");
                return refused("Auth confirmation timeout");
            case TransportFailure::Kind::end_of_stream:
                log.error("WebSocket closed before auth confirmation");
                return refused("Connection closed during auth");
            case TransportFailure::Kind::error:
                log.error("Failed to receive auth response: {}", reply.error().text);
                return refused(fmt::format("Auth response error: {}", reply.error().text));
        }
    }
    switch (reply->kind) {
        case FrameKind::close:
            log.error("WebSocket closed during auth: {}", reply->payload);
            return refused(fmt::format("Connection closed during auth: {}", reply->payload));
        case FrameKind::binary:
        case FrameKind::ping:
        case FrameKind::pong:
            log.error("Unexpected message type during auth");
            return refused("Unexpected response during auth");
        case FrameKind::text:
            break;
    }
    // A repeated member is tolerated here, the last one counting, whereas the result frames read
    // later refuse duplicates. Text that is not valid JSON is reported as a `JsonError`; the other
    // refusals are authentication errors.
    auto value = read_strict_json(reply->payload, DuplicateMembers::last_wins);
    if (!value) return TranscriptionError{JsonError, fmt::format("Invalid auth response: {}", value.error())};
    if (value->is_object()) {
        auto type = value->find("type");
        if (type != value->end() && type->is_string() && type->get_ref<const std::string&>() == "auth_ok") {
            log.info("Authentication successful");
            return std::nullopt;
        }
    }
    // Valid JSON that is not an "auth_ok" object ends up here. A reply such as [] or one whose
    // "error" is not a string keeps this default reason.
    std::string reason = "Unknown error";
    if (value->is_object()) {
        auto error = value->find("error");
        if (error != value->end() && error->is_string()) reason = error->get<std::string>();
    }
    log.error("Authentication failed: {}", reason);
    return refused(fmt::format("Server rejected authentication: {}", reason));
}

// Reads until a final result, an error message, or the end of the connection.
boost::asio::awaitable<SessionOutcome> read_server_messages(FrameTransport& transport,
                                                            FrameTransport::Clock::time_point deadline,
                                                            spdlog::logger& log) {
    // The deadline is one fixed instant passed unchanged to every read, so status messages and
    // partial results do not extend the wait. With a limit of 30 seconds, a status arriving after
    // 25 leaves 5 for the final result.
    for (;;) {
        auto frame = co_await transport.read_frame(deadline, false);
        if (!frame) {
            switch (frame.error().kind) {
                case TransportFailure::Kind::timed_out:
                    co_return failure(Timeout);
                case TransportFailure::Kind::end_of_stream:
                    co_return failure(NoResponse);
                case TransportFailure::Kind::error:
                    co_return failure(ReceiveFailed, frame.error().text);
            }
        }
        if (frame->kind == FrameKind::close) {
            log.info("WebSocket closed by server");
            co_return failure(NoResponse);
        }
        if (frame->kind != FrameKind::text) continue;

        log.debug("Received message: {}", debug_excerpt(frame->payload));
        auto message = parse_server_message(frame->payload);
        if (message) {
            if (auto* result = std::get_if<TranscriptionResult>(&*message)) {
                // A result that is not final is passed over, not accumulated: the text returned is
                // that of the final message alone.
                if (result->is_final) co_return std::move(*result);
            } else if (auto* status = std::get_if<StatusMessage>(&*message)) {
                log.debug("Status: {}", status->message);
            } else {
                co_return failure(ServerError, std::get<ErrorMessage>(*message).message);
            }
            continue;
        }
        // Second chance for a frame the tagged reader refused, for instance a result without
        // "type": {"text":"hi","is_final":true} ends the session successfully. If this reading
        // fails too, or the result is not final, the frame is skipped and the session goes on.
        log.debug("Failed to parse message: {}", message.error());
        if (auto bare = parse_transcription_result(frame->payload); bare && bare->is_final)
            co_return std::move(*bare);
    }
}

boost::asio::awaitable<SessionOutcome> run_steps(FrameTransport& transport, const TranscriptionClient& client,
                                                 SessionRequest request) {
    auto log = log::module("transcription");

    // 1-2. The counter is read before the token, so a change between the two shows up at the re-check.
    if (!is_token_valid(k_token_margin_seconds)) {
        // Checked before the transport is touched, so an expired login costs no connection
        // attempt.
        log->warn("WebSocket: Token expired or expiring soon - aborting connection");
        co_return failure(AuthenticationError, "Authentication token expired. Please refresh and try again.");
    }
    const auto generation = token_generation();
    auto token = get_auth_token();
    if (!token) {
        log->warn("WebSocket: No auth token available - cannot connect");
        co_return failure(AuthenticationError, "Not authenticated. Please log in.");
    }

    // 3-4.
    const auto address = websocket_address(client.api_base_url);
    log->info("Connecting to WebSocket: {}", address);
    if (auto connected = co_await transport.connect(address, client.limits.connect); !connected) {
        if (connected.error().kind == TransportFailure::Kind::timed_out) {
            log->error("WebSocket connection timed out after 3 seconds - is the backend running at {}?",
                       client.api_base_url);
            co_return failure(ConnectionFailed, "Connection timeout - backend may not be running");
        }
        log->error("WebSocket connection failed: {}", connected.error().text);
        co_return failure(ConnectionFailed, connected.error().text);
    }
    log->info("WebSocket connected, sending auth message");

    // 6. The web interface may have handed over a fresh token while the handshake ran.
    if (token_generation() != generation) {
        log->info("WebSocket: Token was refreshed during connect - using new token");
        // If the counter moved but no token can be read now, the earlier one is kept, so `token`
        // still holds a value when the auth message is built.
        if (auto fresh = get_auth_token()) token = std::move(fresh);
    }

    // 7-8.
    if (auto sent = co_await transport.send_text(auth_message(*token)); !sent)
        co_return failure(SendFailed, fmt::format("Failed to send auth: {}", sent.error()));
    // Nothing below needs the token, and the coroutine may stay suspended for a long while yet, so
    // its copy is released here.
    token.reset();
    log->info("Auth message sent, waiting for confirmation...");
    // The limit counts from the end of the send, so neither the connecting nor the sending uses up
    // the time for the reply.
    auto reply = co_await transport.read_frame(FrameTransport::Clock::now() + client.limits.auth_reply, true);
    if (auto refused = judge_auth_reply(reply, *log)) co_return std::unexpected(std::move(*refused));

    // 9-11.
    TranscriptionConfig config;
    // The context and the style leave `request` here; its audio stays in place until it is moved
    // into the binary send below.
    config.app_context = std::move(request.app_context);
    config.style = std::move(request.style);
    log->info("Sending config: app_context={} chars, style={}",
              config.app_context ? config.app_context->size() : 0, debug_optional(config.style));
    auto config_text = config.to_json();
    if (!config_text) co_return failure(JsonError, config_text.error());
    if (auto sent = co_await transport.send_text(std::move(*config_text)); !sent)
        co_return failure(SendFailed, sent.error());
    // The size has to be logged before the send, which moves the audio out of `request`.
    log->info("Config sent, sending {} bytes of audio", request.audio.size());

    // 12-13.
    if (auto sent = co_await transport.send_binary(std::move(request.audio)); !sent)
        co_return failure(SendFailed, sent.error());
    // Must follow the audio, as it tells the service that the recording is complete. The time
    // limit for the result starts after this send.
    if (auto sent = co_await transport.send_text(std::string(k_stop_message)); !sent)
        co_return failure(SendFailed, sent.error());
    log->info("Audio sent, waiting for transcription...");

    // 14.
    co_return co_await read_server_messages(transport, FrameTransport::Clock::now() + client.limits.result,
                                            *log);
}

}  // namespace

// The returned view points into `text` and is valid only as long as that is.
std::string_view debug_excerpt(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // Reading the byte at `end` is in range because the text is longer than the limit. For "aé"
    // (bytes 61 C3 A9) and a limit of 2, the byte at 2 is a continuation byte, so `end` moves back
    // to 1 and the excerpt is "a".
    std::size_t end = max_bytes;
    // Back up over continuation bytes (10xxxxxx) to the lead byte of the character that would be cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

boost::asio::awaitable<SessionOutcome> run_streaming_session(FrameTransport& transport,
                                                             const TranscriptionClient& client,
                                                             SessionRequest request) {
    // The transport and the client are taken by reference and must stay alive until this coroutine
    // has finished.
    auto outcome = co_await run_steps(transport, client, std::move(request));
    transport.drop();
    co_return outcome;
}

void transcribe_via_websocket(boost::asio::any_io_executor executor, TranscriptionClient client,
                              SessionRequest request, std::function<void(SessionOutcome)> done) {
    // One strand per session: the socket's operations and the limit timers never run in parallel.
    auto strand = boost::asio::make_strand(executor);
    // The client and the request live in the lambda's captures, which `co_spawn` keeps alive until
    // the coroutine ends; the references passed further down rely on that.
    boost::asio::co_spawn(
        strand,
        [strand, client = std::move(client),
         request = std::move(request)]() mutable -> boost::asio::awaitable<SessionOutcome> {
            // Created inside the coroutine, so the transport belongs to its frame and is destroyed
            // with it.
            auto transport = make_websocket_transport(strand);
            co_return co_await run_streaming_session(*transport, client, std::move(request));
        },
        [done = std::move(done)](std::exception_ptr failure_thrown, SessionOutcome outcome) {
            // After an exception the outcome argument is merely default-constructed and would pass
            // for a success with an empty text, so it is overwritten before `done` sees it.
            if (failure_thrown) {
                std::string what = "unexpected failure";
                try {
                    std::rethrow_exception(failure_thrown);
                } catch (const std::exception& e) {
                    what = e.what();
                } catch (...) {
                }
                log::module("transcription")->error("WebSocket session failed: {}", what);
                outcome = std::unexpected(TranscriptionError{ReceiveFailed, what});
            }
            done(std::move(outcome));
        });
}

}  // namespace voxlane::transcription
