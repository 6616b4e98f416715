// Outside JSON: the depth gate, the error texts and the reading of broken UTF-16 escapes.
#include "framework/json_input.h"

#include <gtest/gtest.h>

#include <string>

namespace fw = voxlane::framework;

namespace {

std::string nested_arrays(std::size_t depth, bool closed = true) {
    return std::string(depth, '[') + "0" + (closed ? std::string(depth, ']') : std::string());
}

std::string nested_objects(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += "{\"k\":";
    return text + "null" + std::string(depth, '}');
}

}  // namespace

TEST(JsonInputTest, ValuesUpToTheDepthLimitAreReadAndDeeperOnesRefused) {
    const std::string too_deep = "nested deeper than 256 levels";
    struct Case {
        const char* name;
        std::string text;
        std::string error;  // empty: the text is read
    };
    const Case cases[] = {
        {"arrays at the limit", nested_arrays(fw::k_max_json_depth), ""},
        {"objects at the limit", nested_objects(fw::k_max_json_depth), ""},
        {"arrays one deeper", nested_arrays(fw::k_max_json_depth + 1), too_deep},
        {"objects one deeper", nested_objects(fw::k_max_json_depth + 1), too_deep},
        {"a hundred thousand deep", nested_arrays(100000), too_deep},
        {"deep and never closed", nested_arrays(100000, false), too_deep},
        {"deep inside a shallow record", R"({"version":"1.0","notes":)" + nested_arrays(100000) + "}",
         too_deep},
        {"not JSON", "x", "syntax error at byte 1"},
        {"trailing content", R"({"a":1} x)", "syntax error at byte 9"},
        {"cut short", R"({"a":)", "syntax error at byte 6"},
        {"raw invalid UTF-8", "\"\xff\"", "syntax error at byte 2"},
    };
    for (const auto& c : cases) {
        auto parsed = fw::parse_json_input(c.text);
        if (c.error.empty()) {
            ASSERT_TRUE(parsed) << c.name << ": " << parsed.error();
            // What was read is whole: it writes back to the same text (copy and dump walk every level).
            const nlohmann::json copy = *parsed;
            EXPECT_EQ(copy.dump(), c.text) << c.name;
        } else {
            ASSERT_FALSE(parsed) << c.name;
            EXPECT_EQ(parsed.error(), c.error) << c.name;
        }
    }
}

TEST(JsonInputTest, LoneSurrogateEscapesReadAsReplacementCharacters) {
    struct Case {
        const char* name;
        std::string text;
        std::string value;
    };
    const Case cases[] = {
        {"emoji cut after its first half", R"("ok \ud83d")", "ok \xEF\xBF\xBD"},
        {"second half alone", R"("\ude00 tail")", "\xEF\xBF\xBD tail"},
        {"first half before a plain escape", R"("\ud83d\u0041")",
         "\xEF\xBF\xBD"
         "A"},
        {"two first halves", R"("\ud83d\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"a whole pair is the character", R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {"upper-case hex", R"("\uD83D\uDE00\uDBFF")", "\xF0\x9F\x98\x80\xEF\xBF\xBD"},
        {"an escaped backslash is no escape", R"("\\ud800")", "\\ud800"},
    };
    for (const auto& c : cases) {
        auto parsed = fw::parse_json_input(c.text);
        ASSERT_TRUE(parsed) << c.name << ": " << parsed.error();
        EXPECT_EQ(parsed->get<std::string>(), c.value) << c.name;
    }
    // Inside a record, in a key too; an error after the repair still points at the original byte.
    auto record = fw::parse_json_input(R"({"c":"db_save_note","a":{"text\ud800":"cut \ud83d"}})");
    ASSERT_TRUE(record) << record.error();
    EXPECT_EQ((*record)["a"]["text\xEF\xBF\xBD"], "cut \xEF\xBF\xBD");
    EXPECT_EQ(fw::parse_json_input(R"(["\ud800", x])").error(), "syntax error at byte 12");
}

TEST(JsonInputTest, OrderedReadingKeepsTheKeyOrderOfTheText) {
    const std::string text = R"({"zeta":1,"alpha":{"b":[true,null],"a":"x"},"mid":2.5})";
    auto parsed = fw::parse_ordered_json_input(text);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->dump(), text);
    EXPECT_EQ(fw::parse_ordered_json_input(nested_objects(fw::k_max_json_depth + 1)).error(),
              fw::json_too_deep_text());
}

TEST(JsonInputTest, CallTextWithAKeyGivenTwiceOrALoneSurrogateIsRefused) {
    struct Case {
        const char* name;
        const char* text;
        const char* error;  // nullptr: read
    } cases[] = {
        {"twice in a record argument",
         R"({"c":"hotkey_register","a":{"config":{"hotkey":"Insert","hotkey":"F8","doubleTapEnabled":true,"doubleTapThresholdMs":300}}})",
         "duplicate key `hotkey`"},
        {"twice at the top", R"({"c":"a","c":"b"})", "duplicate key `c`"},
        {"the same key in sibling objects", R"({"a":{"k":1},"b":{"k":2},"k":[{"k":3},{"k":4}]})", nullptr},
        {"the same key after its object closed", R"({"o":{"k":1,"p":{"k":2}},"k":3})", nullptr},
        // A page that cut a string in the middle of an emoji learns so, at the escape's backslash.
        {"an emoji cut after its first half", R"({"c":"db_set_setting","a":{"value":"note \ud83d"}})",
         "unpaired surrogate escape at byte 42"},
        {"the second half alone, in a key", R"({"a":{"\ude00":1}})", "unpaired surrogate escape at byte 8"},
        {"the first of two lone ones is named", R"(["ok","\ud800","\udfff"])",
         "unpaired surrogate escape at byte 8"},
        {"a whole pair", R"({"a":{"value":"\ud83d\ude00"}})", nullptr},
        {"an escaped backslash is no escape", R"(["\\ud800"])", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = fw::parse_call_input(c.text);
        if (c.error) {
            ASSERT_FALSE(parsed);
            EXPECT_EQ(parsed.error(), c.error);
            // Other readers keep the last value, or read the lone half as U+FFFD, as before.
            EXPECT_TRUE(fw::parse_json_input(c.text));
        } else {
            EXPECT_TRUE(parsed) << parsed.error();
        }
    }
}

