// The text values reach the pages as: the library's compact text, with byte strings as lists.
#include "framework/json_output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fw = voxlane::framework;
using Json = nlohmann::json;

TEST(JsonOutputTest, ByteListsAreWrittenAsNumbers) {
    struct Case {
        const char* name;
        // Text already in the output, which appending must leave in place.
        std::string before;
        std::vector<std::uint8_t> bytes;
        const char* text;
    } cases[] = {
        {"empty", "", {}, "[]"},
        {"one", "", {0}, "[0]"},
        {"every width", "", {9, 10, 99, 100, 255}, "[9,10,99,100,255]"},
        {"after other text", R"({"audioData":)", {1, 200}, R"({"audioData":[1,200])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = c.before;
        fw::append_byte_list(out, c.bytes);
        EXPECT_EQ(out, c.text);
        // The length covers the list alone, brackets and commas included: for {1, 200} it is the 7
        // characters of `[1,200]`, without the text that stood before.
        EXPECT_EQ(fw::byte_list_length(c.bytes), out.size() - c.before.size());
    }
}

TEST(JsonOutputTest, ValuesAreWrittenAsTheLibraryWritesThemWithByteStringsAsLists) {
    // A plain braced list would become a JSON array. `Json::binary` makes the separate byte string
    // kind that the writer has to turn into a list.
    const auto bytes = [](std::vector<std::uint8_t> b) { return Json::binary(std::move(b)); };
    // The cases with byte strings need their text spelled out because the library dumps such a
    // value as an object with `bytes` and `subtype`, not as a list. Members come out sorted by
    // key, whatever order they are given in here. "a\xff" "b" is split so that the b isn't read as
    // a hex digit.
    struct Case {
        const char* name;
        Json value;
        const char* text;  // nullptr: the library's own compact text
    } cases[] = {
        {"a record", Json{{"b", {1, -2, 2.5, 1e300, nullptr}}, {"a", "x\"\n\x01"}, {"c", true}}, nullptr},
        {"invalid UTF-8 in a string, no bytes", Json{{"t", "a\xff" "b"}}, nullptr},
        {"a recording", Json{{"audioData", bytes({0, 17, 255})}, {"durationMs", 1500}, {"hadSpeech", true}},
         R"({"audioData":[0,17,255],"durationMs":1500,"hadSpeech":true})"},
        {"bytes alone", bytes({}), "[]"},
        {"bytes deep inside, strings and numbers beside them",
         Json{{"list", Json::array({bytes({5}), "a\xff", 0.1, -3})}, {"k\xfe", nullptr}},
         "{\"k\xEF\xBF\xBD\":null,\"list\":[[5],\"a\xEF\xBF\xBD\",0.1,-3]}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // -1 asks for compact text and `false` leaves non-ASCII characters unescaped. With
        // `replace` an invalid UTF-8 byte becomes U+FFFD; the default handler would throw.
        const std::string expected =
            c.text ? std::string(c.text) : c.value.dump(-1, ' ', false, Json::error_handler_t::replace);
        EXPECT_EQ(fw::json_output_text(c.value), expected);
    }
}

TEST(JsonOutputTest, AnOrderedValueKeepsItsMemberOrderWithByteStringsAsLists) {
    using Ordered = nlohmann::ordered_json;
    // `sampleRate` comes before `channels`, which sorted keys would swap, so the expected text
    // shows that the given order is kept.
    const Ordered recording{{"audioData", Ordered::binary({0, 17, 255})},
                            {"durationMs", 1500},
                            {"sampleRate", 16000},
                            {"channels", 1},
                            {"hadSpeech", true}};
    EXPECT_EQ(fw::json_output_text(recording),
              R"({"audioData":[0,17,255],"durationMs":1500,"sampleRate":16000,"channels":1,"hadSpeech":true})");
    // Has no byte string, but an invalid byte inside a nested object: the replacement and the
    // member order must both hold below the top level.
    const Ordered toast{{"type", "warning"}, {"action", {{"label", "Go\xff"}, {"event", "e"}}}, {"duration", 8000}};
    EXPECT_EQ(fw::json_output_text(toast),
              "{\"type\":\"warning\",\"action\":{\"label\":\"Go\xEF\xBF\xBD\",\"event\":\"e\"},\"duration\":8000}");
}
