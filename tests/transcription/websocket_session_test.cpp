// Whole sessions over a real socket against the stand-in service on 127.0.0.1: the frames it saw,
// one stand-in behaviour per failure row, the address rules, verified TLS, and the token's absence
// from the handshake and from every log record.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

#include "fakes/log_capture.h"
#include "framework/runtime.h"
#include "standin/standin.h"
#include "transcription/auth_token_store.h"
#include "transcription/streaming_session.h"
#include "transcription/websocket_address.h"

namespace voxlane::transcription {
namespace {

using enum TranscriptionErrorKind;
using json = nlohmann::json;

constexpr const char* k_default_text = "Hello from the stand-in.";

// Makes a repeatable recording. The product is cut to its low byte, so index 37 gives 259 - 256 =
// 3, and since 7 is odd the pattern runs through all 256 values before it repeats.
std::vector<std::uint8_t> pcm(std::size_t bytes) {
    std::vector<std::uint8_t> audio(bytes);
    for (std::size_t i = 0; i < bytes; ++i) audio[i] = static_cast<std::uint8_t>(i * 7);
    return audio;
}

// Keeps the entries in log order, which the sequence checks rely on. The entries are const here,
// so looking up "kind" can't add it, and each entry must already have that member.
std::vector<json> of_kind(const std::vector<json>& log, const std::string& kind) {
    std::vector<json> out;
    for (const auto& e : log)
        if (e["kind"] == kind) out.push_back(e);
    return out;
}

// Runs a session to its end on a real runtime while capturing the log. A test signs in, which puts
// a token into the shared store, then calls transcribe, which blocks for the outcome. The teardown
// searches the captured records for each token that was handed out.
class WebSocketSession : public ::testing::Test {
  protected:
    void TearDown() override {
        // Nothing at any level may carry the token or a piece of it (its claims and signature).
        for (const auto& token : m_tokens) {
            // The part before the first dot is the token's header, which holds no claims, so the
            // search starts after it.
            const auto first_dot = token.find('.');
            const std::string secret = token.substr(first_dot + 1);
            // Pieces of 12 characters are taken at every fourth position, so a leaked run of 15 or
            // more characters contains at least one whole piece wherever it starts. Adding 12 to
            // the position, instead of subtracting it from the size, keeps a short secret from
            // wrapping around below zero.
            for (std::size_t at = 0; at + 12 <= secret.size(); at += 4) {
                const auto piece = secret.substr(at, 12);
                for (const auto& r : m_logs.records())
                    ASSERT_EQ(r.message.find(piece), std::string::npos) << "token piece in: " << r.message;
            }
        }
        // The token store outlives the fixture, so it is emptied for the next test.
        set_auth_token(std::nullopt);
    }

    // Must come before transcribe, because the session isn't handed the token but takes it from
    // the store. The token is also remembered for the teardown search, and returned for tests that
    // compare the auth frame.
    std::string sign_in(testing::Standin& standin) {
        auto token = standin.token("user-1");
        m_tokens.push_back(token);
        set_auth_token(token);
        return token;
    }

    SessionOutcome transcribe(std::string base, SessionRequest request = {.audio = pcm(3200)},
                              SessionLimits limits = {}) {
        // The callback refers to this local promise from another thread, so the function must not
        // return before the callback has run.
        std::promise<SessionOutcome> done;
        auto outcome = done.get_future();
        transcribe_via_websocket(m_runtime.executor(), {std::move(base), limits}, std::move(request),
                                 [&done](SessionOutcome o) { done.set_value(std::move(o)); });
        // Generous: a session's own limits end it long before this.
        if (outcome.wait_for(std::chrono::seconds(90)) != std::future_status::ready) {
            ADD_FAILURE() << "the session did not end";
            // Returning here would destroy the promise while the session could still call back
            // into it, so the whole process ends instead.
            std::abort();
        }
        return outcome.get();
    }

    // Counts only records written under the transcription target, so the same words from another
    // component don't satisfy a test. With prefix set, the record may go on after the given text.
    bool logged(const std::string& message, bool prefix = false) const {
        for (const auto& r : m_logs.records())
            if (r.target == "voxlane_desktop_lib::transcription" &&
                (prefix ? r.message.starts_with(message) : r.message == message))
                return true;
        return false;
    }

    // Members are destroyed in reverse order, so the runtime goes first and the log capture is
    // still there for whatever its threads write while they stop.
    test::LogCapture m_logs;
    framework::Runtime m_runtime{2, 1};
    std::vector<std::string> m_tokens;
};

TEST_F(WebSocketSession, SendsTheNativeSequenceAndEndsWithoutACloseFrame) {
    testing::Standin standin;
    struct Case {
        const char* name;
        std::optional<std::string> app_context, style;
        std::size_t audio_bytes;
        std::string config;
    };
    // The last row sends 1,920,000 bytes, which is 60 seconds at 16000 samples a second and two
    // bytes a sample. It shows that even a long recording goes out as one frame.
    const Case cases[] = {
        {"neither", {}, {}, 32000, R"({"command":"config","sample_rate":16000,"channels":1,"enhance":true})"},
        {"context",
         R"({"app_name":"Code","is_browser":false})",
         {},
         32000,
         R"({"command":"config","sample_rate":16000,"channels":1,"enhance":true,"app_context":"{\"app_name\":\"Code\",\"is_browser\":false}"})"},
        {"style",
         {},
         "very_casual",
         6400,
         R"({"command":"config","sample_rate":16000,"channels":1,"enhance":true,"style":"very_casual"})"},
        {"both, a minute of audio", R"({"a":"é"})", "formal", 1'920'000,
         R"({"command":"config","sample_rate":16000,"channels":1,"enhance":true,"app_context":"{\"a\":\"é\"}","style":"formal"})"},
    };
    for (const auto& c : cases) {
        // Each row counts entries from zero, so the log of the row before must be gone.
        standin.reset();
        const auto token = sign_in(standin);
        auto outcome = transcribe(standin.url(), {pcm(c.audio_bytes), c.app_context, c.style});
        ASSERT_TRUE(outcome) << c.name << ": " << outcome.error().display_text();
        EXPECT_EQ(outcome->text, k_default_text);
        EXPECT_TRUE(outcome->is_final);

        const auto log = standin.wait_for_log([](const json& e) { return e["kind"] == "closed"; });
        EXPECT_EQ(of_kind(log, "violation"), std::vector<json>{}) << c.name;

        const auto handshakes = of_kind(log, "handshake");
        ASSERT_EQ(handshakes.size(), 1u) << c.name;
        EXPECT_EQ(handshakes[0]["path"], "/ws/transcribe");
        EXPECT_EQ(handshakes[0]["query"], "");
        EXPECT_FALSE(handshakes[0]["headers"].contains("authorization"));
        EXPECT_FALSE(handshakes[0]["headers"].contains("user-agent"));
        // Searches the whole handshake entry, with path, query and headers, for the first 16
        // characters of the claims, since the token belongs in the auth message alone.
        EXPECT_EQ(handshakes[0].dump().find(token.substr(token.find('.') + 1, 16)), std::string::npos);

        std::vector<std::pair<std::string, std::string>> texts;
        for (const auto& e : of_kind(log, "text"))
            if (e["dir"] == "in") texts.emplace_back(e["step"], e["text"]);
        // These are compared byte for byte. The stop command has a space after its colon while the
        // config is compact, so writing both with the same serializer would break one of them.
        const std::vector<std::pair<std::string, std::string>> expected_texts = {
            {"auth", R"({"token":")" + token + R"(","type":"auth"})"},
            {"config", c.config},
            {"stop", R"({"command": "stop"})"},
        };
        EXPECT_EQ(texts, expected_texts) << c.name;

        // One unfragmented binary frame of exactly the recording; no close frame from the client.
        std::vector<json> client_frames;
        for (const auto& e : of_kind(log, "frame"))
            if (e["dir"] == "in") client_frames.push_back(e);
        std::vector<std::string> names;
        for (const auto& f : client_frames) names.push_back(f["name"]);
        // In order these are auth, config, audio and stop. A close frame sent by the client would
        // appear as a fifth name.
        EXPECT_EQ(names, (std::vector<std::string>{"text", "text", "binary", "text"})) << c.name;
        ASSERT_EQ(client_frames.size(), 4u);
        // The frame length equals the recording and the final flag is set, so the audio was not
        // split. The message-level check below gives the same length for the joined message.
        EXPECT_EQ(client_frames[2]["length"], c.audio_bytes) << c.name;
        EXPECT_EQ(client_frames[2]["fin"], true);
        const auto binaries = of_kind(log, "binary");
        ASSERT_EQ(binaries.size(), 1u);
        EXPECT_EQ(binaries[0]["length"], c.audio_bytes);
        const auto closed = of_kind(log, "closed");
        ASSERT_EQ(closed.size(), 1u);
        // 1006 is the code the WebSocket protocol reserves for a connection that ended without a
        // close frame; it is never sent on the wire.
        EXPECT_EQ(closed[0]["code"], 1006) << c.name << ": the connection must end without a close frame";
    }
}

// What the user reads for each kind the table produces, before the inner text.
std::string user_text(TranscriptionErrorKind kind) {
    switch (kind) {
        case ConnectionFailed:
            return "WebSocket connection failed: ";
        case ReceiveFailed:
            return "Failed to receive transcription: ";
        case ServerError:
            return "Server error: ";
        case NoResponse:
            return "No response from server";
        case Timeout:
            return "Transcription timeout";
        case JsonError:
            return "JSON parsing error: ";
        case AuthenticationError:
            return "Authentication error: ";
        default:
            return "?";
    }
}

struct FailureRow {
    const char* name;
    std::string behaviour;  // the stand-in's `transcribe.default`
    TranscriptionErrorKind kind;
    std::string detail;
    // The same flag also loosens the match of the log record, which then needs only to begin with
    // the given text.
    bool detail_is_prefix;  // the rest is the connection library's own text
    std::string log;        // the record that names the failure; empty: none of warn or above
    SessionLimits limits = {};
};

TEST_F(WebSocketSession, FailureTable) {
    testing::Standin standin;
    // Each of these three sets shortens one limit and keeps the defaults for the other two, so a
    // row ends quickly and can run out of time only in the phase it is about.
    const SessionLimits short_connect{std::chrono::milliseconds(400), std::chrono::seconds(5),
                                      std::chrono::seconds(30)};
    const SessionLimits short_auth{std::chrono::seconds(3), std::chrono::milliseconds(400),
                                   std::chrono::seconds(30)};
    // With a partial result every 50 ms, about 30 arrive within these 1500 ms. The row still
    // expects a timeout, so non-final messages must not restart the wait.
    const SessionLimits short_result{std::chrono::seconds(3), std::chrono::seconds(5),
                                     std::chrono::milliseconds(1500)};
    // A JSON reply of any type but the exact "auth_ok" counts as a refusal, and reads "Unknown
    // error" when it brings no error text. For a close frame, a missing code reads "Unknown",
    // while a code without a reason leaves the reason empty.
    const FailureRow rows[] = {
        {"handshake never answered", R"({"handshake":"hang"})", ConnectionFailed,
         "Connection timeout - backend may not be running", false,
         "WebSocket connection timed out after 3 seconds - is the backend running at " + standin.url() + "?",
         short_connect},
        {"handshake refused", R"({"handshake":503})", ConnectionFailed, "", true,
         "WebSocket connection failed: "},
        {"auth refused with a text", R"({"auth":"refuse","authError":"Invalid token"})", AuthenticationError,
         "Server rejected authentication: Invalid token", false, "Authentication failed: Invalid token"},
        {"auth refused", R"({"auth":"refuse"})", AuthenticationError,
         "Server rejected authentication: Unknown error", false, "Authentication failed: Unknown error"},
        {"auth_ok in capitals", R"({"on":{"auth":[{"text":"{\"type\":\"AUTH_OK\"}"}]}})", AuthenticationError,
         "Server rejected authentication: Unknown error", false, "Authentication failed: Unknown error"},
        {"status before auth_ok", R"({"auth":"status-first"})", AuthenticationError,
         "Server rejected authentication: Unknown error", false, "Authentication failed: Unknown error"},
        {"ping as the auth reply", R"({"auth":"ping"})", AuthenticationError,
         "Unexpected response during auth", false, "Unexpected message type during auth"},
        {"binary as the auth reply", R"({"auth":"binary"})", AuthenticationError,
         "Unexpected response during auth", false, "Unexpected message type during auth"},
        {"close with a code during auth", R"({"auth":"close","closeCode":4001,"closeReason":"bye"})",
         AuthenticationError, "Connection closed during auth: bye", false,
         "WebSocket closed during auth: bye"},
        {"close with a code and no reason", R"({"auth":"close","closeCode":1000})", AuthenticationError,
         "Connection closed during auth: ", false, "WebSocket closed during auth: "},
        {"close without a code during auth", R"({"auth":"close"})", AuthenticationError,
         "Connection closed during auth: Unknown", false, "WebSocket closed during auth: Unknown"},
        {"auth reply not JSON", R"({"auth":"non-json"})", JsonError, "Invalid auth response: ", true, ""},
        {"no auth reply", R"({"auth":"silence"})", AuthenticationError, "Auth confirmation timeout", false,
         "Auth confirmation timed out", short_auth},
        {"stream ends during auth", R"({"closeAt":{"step":"auth","how":"end"}})", AuthenticationError,
         "Connection closed during auth", false, "WebSocket closed before auth confirmation"},
        {"reset during auth", R"({"closeAt":{"step":"auth","how":"reset"}})", AuthenticationError,
         "Auth response error: ", true, "Failed to receive auth response: "},
        {"error message", R"({"result":"error","errorMessage":"Model overloaded","errorCode":"busy"})",
         ServerError, "Model overloaded", false, ""},
        {"error after non-final results", R"({"progress":{"partials":3,"intervalMs":20},"result":"error"})",
         ServerError, "Transcription failed", false, ""},
        {"close frame instead of a result", R"({"result":"close","closeCode":1000,"closeReason":"done"})",
         NoResponse, "", false, ""},
        {"stream ends after stop", R"({"closeAt":{"step":"stop","how":"end"}})", NoResponse, "", false, ""},
        {"reset after stop", R"({"closeAt":{"step":"stop","how":"reset"}})", ReceiveFailed, "", true, ""},
        {"non-final results until the limit",
         R"({"progress":{"status":"endless","partials":"endless","intervalMs":50}})", Timeout, "", false, "",
         short_result},
        {"no result", R"({"result":"silence"})", Timeout, "", false, "", short_result},
    };
    for (const auto& row : rows) {
        standin.reset();
        // The behaviour is itself a JSON object and becomes the value of "default", so
        // {"auth":"refuse"} turns into {"transcribe":{"default":{"auth":"refuse"}}}.
        standin.set_scenario(R"({"transcribe":{"default":)" + row.behaviour + "}}");
        sign_in(standin);
        // Without this, a record from an earlier row could satisfy the log check of this one, or
        // break a row that expects no warning.
        m_logs.clear();
        auto outcome = transcribe(standin.url(), {.audio = pcm(3200)}, row.limits);
        // Must stop the test on an unexpected success, because the error is read right after it.
        ASSERT_FALSE(outcome) << row.name;
        const auto& error = outcome.error();
        EXPECT_EQ(error.kind, row.kind) << row.name << ": " << error.display_text();
        if (row.detail_is_prefix) {
            EXPECT_TRUE(error.detail.starts_with(row.detail)) << row.name << ": " << error.detail;
            // Some rows give an empty prefix, which any detail starts with. The size check is what
            // demands a text from the library there.
            EXPECT_GT(error.detail.size(), row.detail.size())
                << row.name << ": the library's text is missing";
        } else {
            EXPECT_EQ(error.detail, row.detail) << row.name;
        }
        EXPECT_EQ(error.display_text(), user_text(row.kind) + error.detail) << row.name;
        if (!row.log.empty()) {
            EXPECT_TRUE(logged(row.log, row.detail_is_prefix))
                << row.name << ": no record \"" << row.log << "\"";
        } else {
            // An empty log text means the outcome alone reports the failure, so no record may
            // reach the warning level.
            for (const auto& r : m_logs.records())
                EXPECT_LT(r.level, spdlog::level::warn) << row.name << ": " << r.message;
        }
        // Picks out the row with a real close frame. The row whose stream merely ends also gives
        // NoResponse, but its "closeAt" doesn't match, because the search includes the closing
        // quote.
        if (row.kind == NoResponse && row.behaviour.find("\"close\"") != std::string::npos) {
            EXPECT_TRUE(logged("WebSocket closed by server")) << row.name;
        }
        const auto log = standin.log();
        // Even in a session that fails, the client has to keep to the protocol up to the point
        // where it stops.
        EXPECT_EQ(of_kind(log, "violation"), std::vector<json>{}) << row.name;
    }
}

// Covers replies that look unusual but must succeed: an "error" member beside a valid auth_ok is
// ignored, a result needs no type, an empty text is a result and not a failure, and status and
// partial messages are passed over until the final one.
TEST_F(WebSocketSession, AcceptsExtraAuthMembersBareAndEmptyResults) {
    testing::Standin standin;
    struct Case {
        const char* behaviour;
        std::string text;
    };
    const Case cases[] = {
        {R"({"authExtra":{"user_id":"u1","error":"ignored"}})", k_default_text},
        {R"({"result":"bare","text":"Bare result."})", "Bare result."},
        {R"({"result":"empty"})", ""},
        {R"({"progress":{"status":2,"partials":2,"intervalMs":10},"extra":{"raw_text":"raw","duration":2}})",
         k_default_text},
    };
    for (const auto& c : cases) {
        standin.reset();
        // The literal is wrapped in a std::string because two C strings can't be joined with +.
        standin.set_scenario(std::string(R"({"transcribe":{"default":)") + c.behaviour + "}}");
        sign_in(standin);
        auto outcome = transcribe(standin.url());
        ASSERT_TRUE(outcome) << c.behaviour << ": " << outcome.error().display_text();
        EXPECT_EQ(outcome->text, c.text) << c.behaviour;
        EXPECT_TRUE(outcome->is_final);
    }
}

TEST_F(WebSocketSession, NoTokenMeansNoConnection) {
    testing::Standin standin;
    set_auth_token(std::nullopt);
    auto outcome = transcribe(standin.url());
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(),
              (TranscriptionError{AuthenticationError,
                                  "Authentication token expired. Please refresh and try again."}));
    EXPECT_EQ(outcome.error().display_text(),
              "Authentication error: Authentication token expired. Please refresh and try again.");
    EXPECT_TRUE(standin.log().empty());
}

// The http and ws forms of a loopback address both have to work. Plain traffic to any other host
// is refused by a rule of the client's own, with a fixed text, and not by a failed connection
// attempt.
TEST_F(WebSocketSession, AddressTable) {
    testing::Standin standin;
    // Searches from the end, because the first colon belongs to the scheme.
    const std::string port = standin.url().substr(standin.url().rfind(':') + 1);
    // A port nothing listens on: bound, then released.
    std::string closed_port;
    {
        boost::asio::io_context io;
        // Port 0 lets the system choose a free port, which is read back before the block ends and
        // closes the acceptor.
        boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
        closed_port = std::to_string(probe.local_endpoint().port());
    }
    struct Case {
        std::string base;
        bool succeeds;
        std::string detail;  // of the ConnectionFailed; empty: only the kind is checked
    };
    const Case cases[] = {
        {"http://127.0.0.1:" + port, true, ""},
        {"ws://127.0.0.1:" + port, true, ""},
        {"http://localhost:" + port, true, ""},
        {"http://127.0.0.1:" + port + "/", false, ""},  // "//ws/transcribe" is not the endpoint
        {"http://127.0.0.1:" + closed_port, false, ""},
        {"http://10.20.30.40:" + port, false,
         "Plain ws:// is allowed only for loopback hosts, not 10.20.30.40"},
        {"ws://svc.invalid:" + port, false,
         "Plain ws:// is allowed only for loopback hosts, not svc.invalid"},
        {"ftp://127.0.0.1:" + port, false, ""},
    };
    for (const auto& c : cases) {
        standin.reset();
        sign_in(standin);
        m_logs.clear();
        auto outcome = transcribe(c.base);
        EXPECT_EQ(outcome.has_value(), c.succeeds) << c.base;
        // The address is logged for every row, so a refused one can also be found in the log.
        EXPECT_TRUE(logged("Connecting to WebSocket: " + websocket_address(c.base))) << c.base;
        // Goes by the actual outcome and not the expected one, so an unexpected success is
        // reported above without reading an error that isn't there.
        if (outcome) continue;
        EXPECT_EQ(outcome.error().kind, ConnectionFailed) << c.base << ": " << outcome.error().display_text();
        EXPECT_TRUE(logged("WebSocket connection failed: " + outcome.error().detail)) << c.base;
        if (!c.detail.empty()) {
            EXPECT_EQ(outcome.error().detail, c.detail) << c.base;
            EXPECT_TRUE(standin.log().empty()) << c.base;
        }
    }
}

// A TLS connection must succeed only when the certificate leads back to the trusted test authority
// and matches the host in the address. Each failing row breaks this, and the client must then stop
// before it sends any WebSocket data.
TEST_F(WebSocketSession, SecureSocketVerifiesTheCertificateAndItsName) {
    // mkdtemp writes the generated name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/voxlane-wss-certs-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path dir = tmpl;
    testing::make_test_certs(dir);
    const char* previous = std::getenv("SSL_CERT_FILE");
    // The value is copied because the pointer from getenv may no longer be valid after the setenv
    // below.
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    // OpenSSL reads its default authorities from the file this variable names, so it has to be set
    // before the sessions load them.
    setenv("SSL_CERT_FILE", (dir / "ca.pem").c_str(), 1);
    struct Case {
        const char* cert;
        bool by_name;  // https://localhost:PORT instead of 127.0.0.1
        bool succeeds;
    };
    // The first two rows use one certificate for both forms of the address, so it has to be valid
    // for the IP address as well as for the name.
    const Case cases[] = {
        {"localhost.pem", false, true},
        {"localhost.pem", true, true},
        {"other-host.pem", false, false},
        {"untrusted.pem", false, false},
    };
    for (const auto& c : cases) {
        testing::Standin standin({"--tls", "--cert", (dir / c.cert).string()});
        sign_in(standin);
        std::string base = standin.url();
        // Replaces the nine characters of the IP address and keeps the scheme and port.
        if (c.by_name) base.replace(base.find("127.0.0.1"), 9, "localhost");
        auto outcome = transcribe(base);
        EXPECT_EQ(outcome.has_value(), c.succeeds) << c.cert << " " << base;
        if (outcome) {
            EXPECT_EQ(outcome->text, k_default_text);
            continue;
        }
        EXPECT_EQ(outcome.error().kind, ConnectionFailed) << c.cert << ": " << outcome.error().display_text();
        // Refused before any WebSocket frame: the stand-in saw no handshake and no text.
        const auto log = standin.log();
        EXPECT_TRUE(of_kind(log, "handshake").empty()) << c.cert;
        EXPECT_TRUE(of_kind(log, "text").empty()) << c.cert;
    }
    // A variable that was unset before is removed again, not set to an empty string, since the two
    // can mean different things to later code.
    if (saved)
        setenv("SSL_CERT_FILE", saved->c_str(), 1);
    else
        unsetenv("SSL_CERT_FILE");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace voxlane::transcription
