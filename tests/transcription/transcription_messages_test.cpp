// The wire vocabulary: what the service's frames read as, what the client writes, the failure
// kinds' texts and the event payloads.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>

#include "framework/json_input.h"
#include "transcription/server_message.h"
#include "transcription/streaming_session.h"
#include "transcription/strict_json.h"
#include "transcription/transcription_config.h"
#include "transcription/transcription_error.h"
#include "transcription/transcription_manager.h"
#include "transcription/transcription_payloads.h"

namespace voxlane::transcription {
namespace {

// The innermost array is empty, so the nesting equals the argument: a depth of 2 gives "[[]]".
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

struct MessageCase {
    const char* name;
    // A std::string and not a C string, because the "trailing NUL" row needs its zero byte to
    // count as part of the text.
    std::string text;
    // none: the text must not parse as a server message.
    std::optional<ServerMessage> expected;
};

// Rows before the blank line must parse to exactly the expected value, and rows after it must be
// refused. The two depth rows meet at the limit: the outer object takes one level, so limit - 1
// arrays inside it reach the limit exactly, while as many arrays as the limit go one level over.
TEST(ServerMessage, ReadsWithTheProtocolsStrictness) {
    // A null stands for an absent value in the optional members, but is_final is no such member:
    // it may be left out, which reads as false, yet null or a string there refuses the whole
    // message.
    const MessageCase cases[] = {
        {"only type and text", R"({"type":"transcription","text":"hi"})", TranscriptionResult{.text = "hi"}},
        {"every member",
         R"({"type":"transcription","text":"Hi.","raw_text":"hi","is_final":true,"language":"en","duration":1.5,"enhanced":true})",
         TranscriptionResult{"Hi.", "hi", true, "en", 1.5, true}},
        {"integer duration", R"({"type":"transcription","text":"","duration":3})",
         TranscriptionResult{.text = "", .duration = 3.0}},
        {"null optionals",
         R"({"type":"transcription","text":"a","raw_text":null,"language":null,"duration":null,"enhanced":null})",
         TranscriptionResult{.text = "a"}},
        {"unknown members ignored",
         R"({"type":"transcription","text":"a","extra":{"x":[1,2]},"is_final":false})",
         TranscriptionResult{.text = "a"}},
        {"trailing white space", "{\"type\":\"status\",\"message\":\"ok\"} \t\r\n", StatusMessage{"ok"}},
        {"status", R"({"type":"status","message":"processing"})", StatusMessage{"processing"}},
        {"error with code", R"({"type":"error","message":"boom","code":"E1"})", ErrorMessage{"boom", "E1"}},
        {"error with null code", R"({"type":"error","message":"boom","code":null})",
         ErrorMessage{"boom", {}}},
        {"escaped and non-ASCII text", R"({"type":"transcription","text":"caf\u00e9 \"q\" ü"})",
         TranscriptionResult{.text = "café \"q\" ü"}},
        {"deep unknown member within the limit",
         R"({"type":"status","message":"m","x":)" + nested_arrays(framework::k_max_json_depth - 1) + "}",
         StatusMessage{"m"}},

        {"text missing", R"({"type":"transcription","is_final":true})", std::nullopt},
        {"text not a string", R"({"type":"transcription","text":5})", std::nullopt},
        {"is_final null", R"({"type":"transcription","text":"a","is_final":null})", std::nullopt},
        {"is_final a string", R"({"type":"transcription","text":"a","is_final":"true"})", std::nullopt},
        {"duration a string", R"({"type":"transcription","text":"a","duration":"3"})", std::nullopt},
        {"status without message", R"({"type":"status"})", std::nullopt},
        {"error without message", R"({"type":"error","code":"E1"})", std::nullopt},
        {"type in other case", R"({"type":"Transcription","text":"a"})", std::nullopt},
        {"unknown type", R"({"type":"auth_ok"})", std::nullopt},
        {"type missing", R"({"text":"a","is_final":true})", std::nullopt},
        {"type not a string", R"({"type":1,"text":"a"})", std::nullopt},
        {"member given twice", R"({"type":"transcription","text":"a","text":"b"})", std::nullopt},
        {"type given twice", R"({"type":"status","type":"status","message":"m"})", std::nullopt},
        {"duplicate inside an unknown member", R"({"type":"status","message":"m","x":{"a":1,"a":2}})",
         std::nullopt},
        {"second value", R"({"type":"status","message":"m"} {})", std::nullopt},
        {"trailing garbage", R"({"type":"status","message":"m"}x)", std::nullopt},
        {"trailing NUL", std::string(R"({"type":"status","message":"m"})") + '\0', std::nullopt},
        {"byte-order mark", "\xEF\xBB\xBF{\"type\":\"status\",\"message\":\"m\"}", std::nullopt},
        {"not an object", R"(["type","status"])", std::nullopt},
        {"empty text", "", std::nullopt},
        {"truncated", R"({"type":"status","message":"m")", std::nullopt},
        {"nested beyond the limit",
         R"({"type":"status","message":"m","x":)" + nested_arrays(framework::k_max_json_depth) + "}",
         std::nullopt},
    };
    for (const auto& c : cases) {
        auto parsed = parse_server_message(c.text);
        if (c.expected) {
            // This must stop the test on failure, since the next line dereferences the parsed
            // value.
            ASSERT_TRUE(parsed) << c.name << ": " << parsed.error();
            EXPECT_EQ(*parsed, *c.expected) << c.name;
        } else {
            EXPECT_FALSE(parsed) << c.name;
            // The expectation above lets the test go on after a failure, so the error is read only
            // when there is one. A refusal has to come with a text.
            if (!parsed) {
                EXPECT_FALSE(parsed.error().empty()) << c.name;
            }
        }
    }
}

// A bare result may leave out "type", but the other rules still hold: text is required, a repeated
// member or a null is_final is refused, and the top level has to be an object.
TEST(ServerMessage, BareResultNeedsNoType) {
    struct Case {
        const char* text;
        std::optional<TranscriptionResult> expected;
    };
    const Case cases[] = {
        {R"({"text":"done","is_final":true})", TranscriptionResult{.text = "done", .is_final = true}},
        {R"({"type":"transcription","text":"t"})", TranscriptionResult{.text = "t"}},
        {R"({"text":"a","is_final":true,"text":"b"})", std::nullopt},
        {R"({"is_final":true})", std::nullopt},
        {R"({"text":"a","is_final":null})", std::nullopt},
        {R"("text")", std::nullopt},
    };
    for (const auto& c : cases) {
        auto parsed = parse_transcription_result(c.text);
        // Both sides must agree on having a value before either is dereferenced below.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(*parsed, *c.expected) << c.text;
        }
    }
}

// The caller picks what a repeated member means, but the depth limit applies whichever way it
// picks. The same text is read twice here to show both outcomes.
TEST(StrictJson, RepeatedMemberEitherFailsOrTheLastWins) {
    EXPECT_FALSE(read_strict_json(R"({"type":"x","type":"auth_ok"})", DuplicateMembers::refuse));
    auto last = read_strict_json(R"({"type":"x","type":"auth_ok"})", DuplicateMembers::last_wins);
    ASSERT_TRUE(last);
    // Dumping the value shows that a single "type" is left and that it holds the later of the two
    // values.
    EXPECT_EQ(last->dump(), R"({"type":"auth_ok"})");
    // There is no outer object here, so limit + 1 arrays are the smallest input that is too deep,
    // and the last check takes exactly the limit.
    auto too_deep =
        read_strict_json(nested_arrays(framework::k_max_json_depth + 1), DuplicateMembers::last_wins);
    ASSERT_FALSE(too_deep);
    EXPECT_EQ(too_deep.error(), framework::json_too_deep_text());
    EXPECT_TRUE(read_strict_json(nested_arrays(framework::k_max_json_depth), DuplicateMembers::last_wins));
}

// The text is compared byte for byte, so member order and the lack of spaces count. An absent
// app_context or style is left out entirely, not written as null. The context is itself JSON
// carried as a string, which is why its quotes come out escaped instead of as a nested object.
TEST(TranscriptionConfig, WritesCompactInTableOrderWithoutAbsentMembers) {
    struct Case {
        std::optional<std::string> app_context, style;
        std::string expected;
    };
    const Case cases[] = {
        {{}, {}, R"({"command":"config","sample_rate":16000,"channels":1,"enhance":true})"},
        {{},
         "formal",
         R"({"command":"config","sample_rate":16000,"channels":1,"enhance":true,"style":"formal"})"},
        {R"({"app_name":"Code"})",
         {},
         R"({"command":"config","sample_rate":16000,"channels":1,"enhance":true,"app_context":"{\"app_name\":\"Code\"}"})"},
        {R"({"a":1})", "casual",
         R"({"command":"config","sample_rate":16000,"channels":1,"enhance":true,"app_context":"{\"a\":1}","style":"casual"})"},
    };
    for (const auto& c : cases) {
        // Just the two optional members are set, so the sample rate, channel count and enhance
        // flag in the expected texts are the defaults of the type.
        TranscriptionConfig config;
        config.app_context = c.app_context;
        config.style = c.style;
        auto text = config.to_json();
        ASSERT_TRUE(text) << text.error();
        EXPECT_EQ(*text, c.expected);
    }
    TranscriptionConfig broken;
    // The byte 0xFF can't occur in UTF-8, so this style can't be written as JSON. The failure has
    // to come back as an error value that names the cause, not as an exception.
    broken.style = "\xFF";
    auto text = broken.to_json();
    ASSERT_FALSE(text);
    EXPECT_NE(text.error().find("invalid UTF-8"), std::string::npos) << text.error();
}

// Kinds with a fixed text are given an empty detail, and the others append the detail to their
// prefix. The SendFailed row shows that a detail with its own "Failed to send" wording is kept
// whole after the prefix.
TEST(TranscriptionError, DisplayTextsOfAllKinds) {
    using enum TranscriptionErrorKind;
    const std::pair<TranscriptionError, std::string> cases[] = {
        {{ConnectionFailed, "refused"}, "WebSocket connection failed: refused"},
        {{SendFailed, "Failed to send auth: broken pipe"},
         "Failed to send audio: Failed to send auth: broken pipe"},
        {{ReceiveFailed, "reset"}, "Failed to receive transcription: reset"},
        {{ServerError, "quota"}, "Server error: quota"},
        {{NoResponse, ""}, "No response from server"},
        {{Timeout, ""}, "Transcription timeout"},
        {{AudioTooShort, ""}, "Audio too short (minimum 200ms)"},
        {{DatabaseError, "locked"}, "Database error: locked"},
        {{InsertionFailed, "no window"}, "Text insertion failed: no window"},
        {{JsonError, "bad"}, "JSON parsing error: bad"},
        {{AuthenticationError, "Not authenticated. Please log in."},
         "Authentication error: Not authenticated. Please log in."},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(error.display_text(), text);
}

// Unlike the config message, these payloads write absent values as null, so a reader finds the
// same members each time. The dumped text is compared as a whole, which also fixes the member
// order and the camel-case names.
TEST(TranscriptionPayloads, DeclarationOrderWithNullsForAbsentValues) {
    EXPECT_EQ((TranscriptionErrorPayload{"No response from server", {}, false}.to_json().dump()),
              R"({"error":"No response from server","code":null,"canRetry":false})");
    EXPECT_EQ((TranscriptionErrorPayload{"e", "auth_error", true}.to_json().dump()),
              R"({"error":"e","code":"auth_error","canRetry":true})");

    TranscriptionCompletePayload complete{
        "id-1", "Hi.",        "hi", 2.5, "en", "2026-01-01T00:00:00+00:00", "VoxlaneClipboard",
        3,      R"({"a":1})", true};
    EXPECT_EQ(
        complete.to_json().dump(),
        R"({"id":"id-1","text":"Hi.","rawText":"hi","durationSeconds":2.5,"language":"en",)"
        R"("timestamp":"2026-01-01T00:00:00+00:00","insertionMethod":"VoxlaneClipboard","charsInserted":3,)"
        R"("appContext":"{\"a\":1}","focusRestored":true})");
    // JSON has no notation for NaN or infinity, so a duration that is either one must come out as
    // null and still leave a readable payload.
    for (double odd : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        // Everything but the duration keeps its default, which shows the two forms of "nothing":
        // plain strings become "" while language and appContext become null.
        TranscriptionCompletePayload empty{.duration_seconds = odd};
        EXPECT_EQ(empty.to_json().dump(),
                  R"({"id":"","text":"","rawText":"","durationSeconds":null,"language":null,"timestamp":"",)"
                  R"("insertionMethod":"","charsInserted":0,"appContext":null,"focusRestored":false})");
    }
}

// A cut at byte 200 may fall inside a UTF-8 character, and the excerpt then has to back up to
// where that character starts. It can therefore be shorter than 200 bytes even when the text is
// longer.
TEST(DebugExcerpt, AtMost200BytesEndingOnAWholeCharacter) {
    const std::string e_acute = "\xC3\xA9";   // 2 bytes
    const std::string euro = "\xE2\x82\xAC";  // 3 bytes
    struct Case {
        std::string text;
        std::size_t expected_size;
    };
    // The two euro rows leave different remains at the cut: after 198 letters two of its three
    // bytes would fit, after 199 letters just one. Both have to be dropped, giving 198 and 199.
    const Case cases[] = {
        {std::string(200, 'a'), 200},
        {std::string(201, 'a'), 200},
        {std::string(199, 'a') + e_acute, 199},        // the character would end at byte 201
        {std::string(198, 'a') + e_acute + "b", 200},  // ends exactly at 200
        {std::string(198, 'a') + euro, 198},
        {std::string(199, 'a') + euro, 199},
        {"", 0},
    };
    // The input's length is printed on failure, as the rows have no names.
    for (const auto& c : cases) EXPECT_EQ(debug_excerpt(c.text).size(), c.expected_size) << c.text.size();
}

// The three waits are separate limits, so a session that uses up each of them ends after about 38
// seconds. Tests that wait for a whole session have to allow for more than that.
TEST(SessionLimits, DefaultsAreThreeFiveAndThirtySeconds) {
    const SessionLimits limits;
    EXPECT_EQ(limits.connect, std::chrono::seconds(3));
    EXPECT_EQ(limits.auth_reply, std::chrono::seconds(5));
    EXPECT_EQ(limits.result, std::chrono::seconds(30));
}

}  // namespace
}  // namespace voxlane::transcription
