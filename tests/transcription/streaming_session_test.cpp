// The session's steps and failure table over a scripted transport: every outcome a socket cannot be
// made to give on demand, and the order and content of what the session sends.
#include "transcription/streaming_session.h"

#include <gtest/gtest.h>

#include <string>

#include "fakes/log_capture.h"
#include "transcription/auth_token_store.h"
#include "transcription/scripted_transport.h"
#include "transcription/test_token.h"
#include "transcription/websocket_address.h"

namespace voxlane::transcription {
namespace {

using test::kind_frame;
using test::Script;
using test::ScriptedTransport;
using test::SentFrame;
using test::text_frame;
using test::transport_failure;
using Kind = TransportFailure::Kind;
using enum TranscriptionErrorKind;

// The scripted transport records the address and opens nothing, so a plain http host works here
// even though plain_websocket_allowed refuses svc.test. The session log and the recorded address
// both derive from this base URL.
const TranscriptionClient k_client{"http://svc.test:8080", {}};
// The type is matched with its case: the table below shows that AUTH_OK in capitals is taken as a
// refusal.
constexpr const char* k_auth_ok = R"({"type":"auth_ok"})";
constexpr const char* k_final = R"({"type":"transcription","text":"Hello.","is_final":true})";

// A log record is identified by its full text, so rewording a message in the session means
// changing the rows that quote it.
struct Logged {
    spdlog::level::level_enum level;
    std::string message;
};

// Rows are filled by position, so a row that sets a later member has to spell out those before it.
// That is why the configuration row repeats the default token: it needs to reach the request.
struct Row {
    const char* name;
    Script script;
    // Compared as a whole, kind and detail text together, so an empty detail such as the one for
    // Timeout is an expectation too.
    TranscriptionError error;
    // The one record that names the failure; none when the table gives the failure no log line.
    std::optional<Logged> log;
    // Built anew for each row that leaves it out, so those rows get past the expiry check. A row
    // that passes nullopt runs with an empty token store.
    std::optional<std::string> token = test::fresh_jwt("user-1");
    // The default request still goes through four sends: the row that fails send number 3 is
    // reached only after authentication, configuration and audio took numbers 0, 1 and 2.
    SessionRequest request = {};
};

// Looks for the expected text and checks level and target on each record that carries it, so a
// repeated message passes as long as all copies agree. The row name goes into every failure
// message because the rows share these lines.
void expect_logged(const test::LogCapture& logs, const Logged& expected, const char* row) {
    bool found = false;
    for (const auto& r : logs.records()) {
        if (r.message != expected.message) continue;
        found = true;
        EXPECT_EQ(r.level, expected.level) << row;
        EXPECT_EQ(r.target, "voxlane_desktop_lib::transcription") << row;
    }
    EXPECT_TRUE(found) << row << ": no record \"" << expected.message << "\"";
}

// Rows follow the session's steps: token check, connect, authentication send and reply,
// configuration, audio, stop, results. Each script lets the earlier steps succeed and breaks one,
// so the error shows which step produced it.
TEST(StreamingSession, FailureTable) {
    using spdlog::level::err;
    using spdlog::level::info;
    using spdlog::level::warn;
    // Naming the element type lets a row mix frames and transport failures in one braced list,
    // since both convert to the same expected type.
    auto frames = [](std::initializer_list<std::expected<Frame, TransportFailure>> list) {
        return std::deque<std::expected<Frame, TransportFailure>>(list);
    };
    // A script that runs out of frames acts as the deadline. With no frames the first read times
    // out, which gives the authentication timeout; with a confirmation and three non-final
    // messages the fifth read times out, which gives Timeout. The token with exp 20 seconds ahead
    // is still valid but falls inside the session's margin. The row with the byte 0xFF quotes the
    // JSON library's own exception text, so it depends on that library's wording. The array is not
    // const because the loop moves scripts and requests out of it.
    Row rows[] = {
        {"no token: no connection",
         {},
         {AuthenticationError, "Authentication token expired. Please refresh and try again."},
         Logged{warn, "WebSocket: Token expired or expiring soon - aborting connection"},
         std::nullopt},
        {"token expiring within the margin",
         {},
         {AuthenticationError, "Authentication token expired. Please refresh and try again."},
         Logged{warn, "WebSocket: Token expired or expiring soon - aborting connection"},
         test::jwt(fmt::format(R"({{"exp":{}}})", std::time(nullptr) + 20))},
        {"connect limit",
         {.connect = transport_failure(Kind::timed_out)},
         {ConnectionFailed, "Connection timeout - backend may not be running"},
         Logged{err,
                "WebSocket connection timed out after 3 seconds - is the backend running at "
                "http://svc.test:8080?"}},
        {"connect error",
         {.connect = transport_failure(Kind::error, "Connection refused")},
         {ConnectionFailed, "Connection refused"},
         Logged{err, "WebSocket connection failed: Connection refused"}},
        {"auth send fails",
         {.failing_sends = {{0, "Broken pipe"}}},
         {SendFailed, "Failed to send auth: Broken pipe"},
         std::nullopt},
        {"auth reply limit",
         {},
         {AuthenticationError, "Auth confirmation timeout"},
         Logged{err, "Auth confirmation timed out"}},
        {"stream ends before the reply",
         {.frames = frames({transport_failure(Kind::end_of_stream)})},
         {AuthenticationError, "Connection closed during auth"},
         Logged{err, "WebSocket closed before auth confirmation"}},
        {"read error before the reply",
         {.frames = frames({transport_failure(Kind::error, "Connection reset by peer")})},
         {AuthenticationError, "Auth response error: Connection reset by peer"},
         Logged{err, "Failed to receive auth response: Connection reset by peer"}},
        {"close frame with a reason",
         {.frames = frames({kind_frame(FrameKind::close, "going away")})},
         {AuthenticationError, "Connection closed during auth: going away"},
         Logged{err, "WebSocket closed during auth: going away"}},
        {"close frame without a status code",
         {.frames = frames({kind_frame(FrameKind::close, "Unknown")})},
         {AuthenticationError, "Connection closed during auth: Unknown"},
         Logged{err, "WebSocket closed during auth: Unknown"}},
        {"ping as the reply",
         {.frames = frames({kind_frame(FrameKind::ping)})},
         {AuthenticationError, "Unexpected response during auth"},
         Logged{err, "Unexpected message type during auth"}},
        {"binary as the reply",
         {.frames = frames({kind_frame(FrameKind::binary, "x")})},
         {AuthenticationError, "Unexpected response during auth"},
         Logged{err, "Unexpected message type during auth"}},
        {"refusal with an error text",
         {.frames = frames({text_frame(R"({"type":"auth_error","error":"Token revoked"})")})},
         {AuthenticationError, "Server rejected authentication: Token revoked"},
         Logged{err, "Authentication failed: Token revoked"}},
        {"auth_ok in capitals",
         {.frames = frames({text_frame(R"({"type":"AUTH_OK"})")})},
         {AuthenticationError, "Server rejected authentication: Unknown error"},
         Logged{err, "Authentication failed: Unknown error"}},
        {"status message before the reply",
         {.frames = frames({text_frame(R"({"type":"status","message":"ready"})"), text_frame(k_auth_ok)})},
         {AuthenticationError, "Server rejected authentication: Unknown error"},
         Logged{err, "Authentication failed: Unknown error"}},
        {"reply not an object, error not a text",
         {.frames = frames({text_frame(R"([{"type":"auth_ok","error":5}])")})},
         {AuthenticationError, "Server rejected authentication: Unknown error"},
         Logged{err, "Authentication failed: Unknown error"}},
        {"configuration cannot be written",
         {.frames = frames({text_frame(k_auth_ok)})},
         {JsonError, "[json.exception.type_error.316] invalid UTF-8 byte at index 0: 0xFF"},
         std::nullopt,
         test::fresh_jwt("user-1"),
         {.style = "\xFF"}},
        {"configuration send fails",
         {.failing_sends = {{1, "Broken pipe"}}, .frames = frames({text_frame(k_auth_ok)})},
         {SendFailed, "Broken pipe"},
         std::nullopt},
        {"audio send fails",
         {.failing_sends = {{2, "Connection reset by peer"}}, .frames = frames({text_frame(k_auth_ok)})},
         {SendFailed, "Connection reset by peer"},
         std::nullopt},
        {"stop send fails",
         {.failing_sends = {{3, "Broken pipe"}}, .frames = frames({text_frame(k_auth_ok)})},
         {SendFailed, "Broken pipe"},
         std::nullopt},
        {"non-final results and status until the limit",
         {.frames = frames({text_frame(k_auth_ok), text_frame(R"({"type":"transcription","text":"Hel"})"),
                            text_frame(R"({"type":"status","message":"working"})"),
                            text_frame(R"({"text":"Hell","is_final":false})")})},
         {Timeout, ""},
         std::nullopt},
        {"error after non-final results",
         {.frames = frames({text_frame(k_auth_ok), text_frame(R"({"type":"transcription","text":"Hel"})"),
                            text_frame(R"({"type":"error","message":"Model overloaded","code":"busy"})")})},
         {ServerError, "Model overloaded"},
         std::nullopt},
        {"close frame instead of a result",
         {.frames = frames({text_frame(k_auth_ok), kind_frame(FrameKind::close, "")})},
         {NoResponse, ""},
         Logged{info, "WebSocket closed by server"}},
        {"stream ends instead of a result",
         {.frames = frames({text_frame(k_auth_ok), transport_failure(Kind::end_of_stream)})},
         {NoResponse, ""},
         std::nullopt},
        {"read error instead of a result",
         {.frames =
              frames({text_frame(k_auth_ok), transport_failure(Kind::error, "Connection reset by peer")})},
         {ReceiveFailed, "Connection reset by peer"},
         std::nullopt},
    };
    for (auto& row : rows) {
        // A new capture for each row keeps records of earlier rows out of the checks below.
        test::LogCapture logs;
        // The session takes its token from this shared store, not from the request, so it has to
        // be set before the run.
        set_auth_token(row.token);
        // The script is moved out here and the request on the next line. Name, error and log stay
        // intact for the checks that follow.
        ScriptedTransport transport(std::move(row.script));
        auto outcome = test::run_session(transport, k_client, std::move(row.request));
        // Stops the test if the session succeeded, because reading error() from an outcome that
        // holds a value is undefined.
        ASSERT_FALSE(outcome) << row.name;
        EXPECT_EQ(outcome.error(), row.error) << row.name << ": " << outcome.error().detail;
        if (row.log) {
            expect_logged(logs, *row.log, row.name);
        } else {
            // Rows without an expected record may still log progress, but nothing at warning level
            // or above.
            for (const auto& r : logs.records())
                EXPECT_LT(r.level, spdlog::level::warn) << row.name << ": " << r.message;
        }
        // The kind alone does not tell these rows apart, since a bad authentication reply is an
        // AuthenticationError too. The prefix matches "Authentication token expired..." but not
        // "Auth confirmation timeout", which comes after connecting.
        const bool before_connecting =
            row.error.kind == AuthenticationError && row.error.detail.starts_with("Authentication token");
        EXPECT_EQ(transport.addresses.size(), before_connecting ? 0u : 1u) << row.name;
        // The session drops the transport exactly once on each failure path, including the two
        // where it did not try to connect.
        EXPECT_EQ(transport.drops, 1) << row.name;
    }
    // The store outlives this test, so it is emptied to keep the last row's token from reaching
    // other tests.
    set_auth_token(std::nullopt);
}

// Covers sessions that succeed, comparing the result, the sent frames, the read flags, the
// progress log and the single drop.
TEST(StreamingSession, SendsAuthConfigurationAudioAndStopInOrder) {
    struct Case {
        const char* name;
        std::string reply;
        // Frames that follow the authentication reply. Everything before the final result has to
        // be skipped without ending the session.
        std::vector<std::expected<Frame, TransportFailure>> results;
        SessionRequest request;
        std::string config;
        TranscriptionResult expected;
    };
    // Zero bytes and bytes above 0x7F are included so that a send that cuts at a zero or treats
    // the audio as text would show up in the comparison.
    const std::vector<std::uint8_t> audio = {0x01, 0x00, 0xFF, 0x7F, 0x00, 0x80};
    // The second case feeds a ping, a status, a non-final result, a binary frame and invalid JSON
    // before the final result; a ping is fatal as the authentication reply but ignored here. Its
    // app context is sent as an escaped JSON string, not as a nested object. The third case shows
    // that a result needs no type, that an empty text still counts as final, and that an integer
    // duration of 2 reads as 2.0.
    Case cases[] = {
        {"plain",
         k_auth_ok,
         {text_frame(k_final)},
         {audio, {}, {}},
         R"({"command":"config","sample_rate":16000,"channels":1,"enhance":true})",
         {.text = "Hello.", .is_final = true}},
        {"auth reply with extra members, status and non-final first, context and style",
         R"({"type":"auth_ok","user":"u","error":"ignored"})",
         {kind_frame(FrameKind::ping), text_frame(R"({"type":"status","message":"queued"})"),
          text_frame(R"({"type":"transcription","text":"Hel","is_final":false})"),
          kind_frame(FrameKind::binary, "x"), text_frame("not json"), text_frame(k_final)},
         {audio, R"({"app_name":"Code"})", "formal"},
         R"({"command":"config","sample_rate":16000,"channels":1,"enhance":true,"app_context":"{\"app_name\":\"Code\"}","style":"formal"})",
         {.text = "Hello.", .is_final = true}},
        {"bare final result with an empty text",
         k_auth_ok,
         {text_frame(R"({"text":"","is_final":true,"duration":2})")},
         {audio, {}, "casual"},
         R"({"command":"config","sample_rate":16000,"channels":1,"enhance":true,"style":"casual"})",
         {.text = "", .is_final = true, .duration = 2.0}},
    };
    for (auto& c : cases) {
        test::LogCapture logs;
        // Kept in a local because the expected authentication message and the leak check at the
        // end both need the exact text.
        const auto token = test::fresh_jwt("user-7");
        set_auth_token(token);
        Script script;
        script.frames.push_back(text_frame(c.reply));
        for (auto& f : c.results) script.frames.push_back(f);
        ScriptedTransport transport(std::move(script));
        // The request is passed as a copy, since its audio, context and style are read again to
        // build the expectations.
        auto outcome = test::run_session(transport, k_client, c.request);
        ASSERT_TRUE(outcome) << c.name << ": " << outcome.error().display_text();
        EXPECT_EQ(*outcome, c.expected) << c.name;
        EXPECT_EQ(transport.addresses, std::vector<std::string>{"ws://svc.test:8080/ws/transcribe"});
        // Payloads are compared byte for byte, so member order and the space inside the stop
        // message matter.
        const std::vector<SentFrame> expected_sent = {
            {true, R"({"token":")" + token + R"(","type":"auth"})"},
            {true, c.config},
            {false, std::string(c.request.audio.begin(), c.request.audio.end())},
            {true, R"({"command": "stop"})"},
        };
        // Comparing the whole list also proves that nothing else was sent and that audio went out
        // as a binary frame.
        EXPECT_EQ(transport.sent, expected_sent) << c.name;
        // Only the auth reply is ended by a control frame.
        ASSERT_FALSE(transport.reads_reporting_control.empty());
        EXPECT_TRUE(transport.reads_reporting_control.front());
        // In the second case the session reads seven frames: the first asks for control frames to
        // be reported and the other six do not.
        for (std::size_t i = 1; i < transport.reads_reporting_control.size(); ++i)
            EXPECT_FALSE(transport.reads_reporting_control[i]) << c.name;
        EXPECT_EQ(transport.drops, 1);

        // Collects info records alone, so debug output can change freely while any added, missing
        // or reordered info line fails the test.
        std::vector<std::string> progress;
        for (const auto& r : logs.records())
            if (r.level == spdlog::level::info) progress.push_back(r.message);
        // Styles are logged in this quoted form, so formal appears as Some("formal") and an absent
        // style as None. The context is logged by length, 19 for the second case, not by content.
        const std::string style_debug = c.request.style ? "Some(\"" + *c.request.style + "\")" : "None";
        const std::vector<std::string> expected_progress = {
            "Connecting to WebSocket: ws://svc.test:8080/ws/transcribe",
            "WebSocket connected, sending auth message",
            "Auth message sent, waiting for confirmation...",
            "Authentication successful",
            fmt::format("Sending config: app_context={} chars, style={}",
                        c.request.app_context ? c.request.app_context->size() : 0, style_debug),
            "Config sent, sending 6 bytes of audio",
            "Audio sent, waiting for transcription...",
        };
        EXPECT_EQ(progress, expected_progress) << c.name;
        // Searches for everything after the first dot, the token's payload and signature. Leaving
        // out the header makes the check catch a record that holds just the secret part.
        EXPECT_FALSE(logs.any_contains(token.substr(token.find('.') + 1))) << c.name;
    }
    set_auth_token(std::nullopt);
}

// The hook runs inside connect, after the session has passed its token check, so a change made
// there tests which token the authentication message carries.
TEST(StreamingSession, TokenHandedOverDuringConnectReplacesTheOldOneUnlessCleared) {
    struct Case {
        const char* name;
        // What `auth_set_token` receives meanwhile; "old" stands for the token already stored.
        std::optional<std::string> handed_over;
        bool uses_new;
    };
    const Case cases[] = {
        {"replaced", test::fresh_jwt("newer"), true},
        {"cleared", std::nullopt, false},
        {"set again to the same value", "old", false},
    };
    for (const auto& c : cases) {
        test::LogCapture logs;
        const auto old_token = test::fresh_jwt("older");
        set_auth_token(old_token);
        // The table is built before the old token exists, so the marker is swapped for the real
        // value here.
        const auto handed_over = c.handed_over == "old" ? std::optional(old_token) : c.handed_over;
        // The lambda holds handed_over by reference, which works because that local lives until
        // the end of the iteration, after the session has finished.
        Script script{.during_connect = [&] { set_auth_token(handed_over); }};
        script.frames.push_back(text_frame(k_auth_ok));
        script.frames.push_back(text_frame(k_final));
        ScriptedTransport transport(std::move(script));
        auto outcome = test::run_session(transport, k_client, {});
        ASSERT_TRUE(outcome) << c.name;
        // The handed-over value is dereferenced only when uses_new is set, which keeps the cleared
        // case from reading an empty optional.
        const auto& sent_token = c.uses_new ? *c.handed_over : old_token;
        ASSERT_FALSE(transport.sent.empty());
        EXPECT_EQ(transport.sent.front().payload, R"({"token":")" + sent_token + R"(","type":"auth"})")
            << c.name;
        EXPECT_EQ(logs.with_message("WebSocket: Token was refreshed during connect - using new token").size(),
                  1u)
            << c.name;
    }
    set_auth_token(std::nullopt);
}

TEST(WebSocketAddress, FromTheApiBaseUrl) {
    // The scheme is swapped and the path appended with no clean-up, so a trailing slash yields a
    // double slash and an empty base yields a bare path, which parse_websocket_target rejects
    // below.
    const std::pair<const char*, const char*> cases[] = {
        {"https://api.voxlane.app", "wss://api.voxlane.app/ws/transcribe"},
        {"http://127.0.0.1:8787", "ws://127.0.0.1:8787/ws/transcribe"},
        {"http://localhost:8787/", "ws://localhost:8787//ws/transcribe"},
        {"ws://127.0.0.1:9", "ws://127.0.0.1:9/ws/transcribe"},
        {"wss://svc.test", "wss://svc.test/ws/transcribe"},
        {"https://svc.test/api", "wss://svc.test/api/ws/transcribe"},
        {"", "/ws/transcribe"},
    };
    for (const auto& [base, address] : cases) EXPECT_EQ(websocket_address(base), address) << base;

    // Rows that must be rejected give just the address and ok. Their remaining pointers are null,
    // so they may not be compared.
    struct Target {
        const char* address;
        bool ok;
        bool secure;
        const char* host;
        const char* port;
        const char* authority;
        const char* path;
    };
    // A missing port becomes 443 for wss and 80 for ws, and the authority then stays without one.
    // IPv6 brackets are stripped from the host but kept in the authority. The refused rows cover a
    // foreign scheme, no scheme, an empty host, a port above 65535, a port with a letter and user
    // information.
    const Target targets[] = {
        {"wss://api.voxlane.app/ws/transcribe", true, true, "api.voxlane.app", "443", "api.voxlane.app",
         "/ws/transcribe"},
        {"ws://127.0.0.1:8787//ws/transcribe", true, false, "127.0.0.1", "8787", "127.0.0.1:8787",
         "//ws/transcribe"},
        {"ws://[::1]:9/ws/transcribe", true, false, "::1", "9", "[::1]:9", "/ws/transcribe"},
        {"ws://localhost/ws/transcribe", true, false, "localhost", "80", "localhost", "/ws/transcribe"},
        {"ftp://x/ws/transcribe", false},
        {"/ws/transcribe", false},
        {"ws://:80/ws/transcribe", false},
        {"ws://h:99999/ws/transcribe", false},
        {"ws://h:8x/ws/transcribe", false},
        {"ws://user:pw@h/ws/transcribe", false},
    };
    for (const auto& t : targets) {
        auto parsed = parse_websocket_target(t.address);
        ASSERT_EQ(parsed.has_value(), t.ok) << t.address;
        // Leaves rejected rows before the result and the null expectations are touched.
        if (!parsed) continue;
        EXPECT_EQ(parsed->secure, t.secure) << t.address;
        EXPECT_EQ(parsed->host, t.host) << t.address;
        EXPECT_EQ(parsed->port, t.port) << t.address;
        EXPECT_EQ(parsed->authority, t.authority) << t.address;
        EXPECT_EQ(parsed->path, t.path) << t.address;
    }
}

TEST(WebSocketAddress, PlainSocketsOnlyToLoopbackHosts) {
    struct Case {
        const char* host;
        std::vector<std::string> resolved;
        bool allowed;
    };
    const Case cases[] = {
        {"127.0.0.1", {}, true},
        {"127.8.9.10", {}, true},
        {"::1", {}, true},
        {"::ffff:127.0.0.1", {}, true},
        {"localhost", {"127.0.0.1", "::1"}, true},
        {"LOCALHOST", {"127.0.0.1"}, true},
        {"localhost", {"127.0.0.1", "192.168.1.4"}, false},
        {"localhost", {}, false},
        {"10.0.0.1", {}, false},
        {"::ffff:10.0.0.1", {}, false},
        {"128.0.0.1", {}, false},
        {"svc.test", {"127.0.0.1"}, false},
        {"localhost.svc.test", {"127.0.0.1"}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(plain_websocket_allowed(c.host, c.resolved), c.allowed) << c.host;
}

}  // namespace
}  // namespace voxlane::transcription
