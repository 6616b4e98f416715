// Outside JSON: the depth gate, the error texts and the reading of broken UTF-16 escapes.
#include "framework/json_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>

namespace fw = voxlane::framework;

namespace {

// Puts `depth` opening brackets before a single 0, so depth 2 gives `[[0]]`. With `closed` false
// the closing half is left out and the text is `[[0`, which is malformed as well as deep.
std::string nested_arrays(std::size_t depth, bool closed = true) {
    return std::string(depth, '[') + "0" + (closed ? std::string(depth, ']') : std::string());
}

// Depth 2 gives `{"k":{"k":null}}`. There is no white space, so a value read from it can be
// compared with its own compact dump.
std::string nested_objects(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += "{\"k\":";
    return text + "null" + std::string(depth, '}');
}

}  // namespace

TEST(JsonInputTest, ValuesUpToTheDepthLimitAreReadAndDeeperOnesRefused) {
    // Spelled out rather than built from `k_max_json_depth`, so changing the limit or the wording
    // fails here and has to be done knowingly.
    const std::string too_deep = "nested deeper than 256 levels";
    struct Case {
        const char* name;
        std::string text;
        std::string error;  // empty: the text is read
    };
    // Each limit is tested at its last accepted depth and one past it. The text that is never
    // closed must give the depth error and not a syntax error, so the gate has to act before the
    // end of the text matters. Byte positions count from 1: in `{"a":1} x` the object fills bytes
    // 1 to 7 and the stray x is byte 9. A text that is cut short is reported one past its end, so
    // the five bytes of `{"a":` give byte 6.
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
            // Stops the test here if the text was read, because the next line asks for an error
            // that only a refused text has.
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
    // Counted in the text as given: the bracket is byte 1, the quote 2, the six-byte escape 3 to
    // 8, and the x comes at 12. A position taken after swapping the escape for the three bytes of
    // U+FFFD would be 9.
    EXPECT_EQ(fw::parse_json_input(R"(["\ud800", x])").error(), "syntax error at byte 12");
}

TEST(JsonInputTest, OrderedReadingKeepsTheKeyOrderOfTheText) {
    // Neither object lists its keys alphabetically. The plain nlohmann value sorts them and would
    // write `alpha`, `mid`, `zeta`, so an equal dump shows that the order of the text was kept, in
    // the nested object too.
    const std::string text = R"({"zeta":1,"alpha":{"b":[true,null],"a":"x"},"mid":2.5})";
    auto parsed = fw::parse_ordered_json_input(text);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->dump(), text);
    // The ordered reader has the same depth gate and gives the same error text.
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


namespace {

// Same value and same kinds all the way down (nlohmann's == calls 1 and 1u and 1.0 equal).
bool same(const nlohmann::json& a, const nlohmann::json& b) {
    // Checked first because the comparison at the end accepts numbers of different kinds. This is
    // what tells a signed 1, an unsigned 1 and 1.0 apart.
    if (a.type() != b.type()) return false;
    if (a.is_array() || a.is_object()) {
        // Equal sizes are needed before the loop below, which tests only `ib` against its end and
        // would otherwise run `ia` past its own.
        if (a.size() != b.size()) return false;
        auto ia = a.begin();
        // Walks both containers in step. That works for objects as well because this JSON type
        // keeps its members sorted by key, so equal objects give their keys in the same order.
        for (auto ib = b.begin(); ib != b.end(); ++ia, ++ib)
            if ((a.is_object() && ia.key() != ib.key()) || !same(*ia, *ib)) return false;
        return true;
    }
    // -0.0 == 0.0 is true, so the sign bit is compared as well; without it a reader that lost the
    // sign of "-0.0" would pass.
    if (a.is_number_float()) return std::signbit(a.get<double>()) == std::signbit(b.get<double>()) && a == b;
    return a == b;
}

// The numbers run 0, 31, 62 and so on, wrapping at 256: element 9 is 279 % 256 = 23. Each one fits
// a byte, and they mix one, two and three digits.
std::string number_list(std::size_t count, std::string_view separator = ",") {
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) {
        // The separator goes in front of each element but the first, so a count of 0 gives `[]`
        // and no list ends in a comma.
        if (i) text += separator;
        text += std::to_string(i * 31 % 256);
    }
    return text + "]";
}

}  // namespace

TEST(JsonInputTest, EveryReaderReadsWellFormedTextAsTheLibraryDoes) {
    // The integers sit on both sides of the 64-bit limits: 18446744073709551615 is the largest
    // unsigned value and one more no longer fits, as with -9223372036854775808 and one less.
    // "1e-400" is too small for a double, and the text starting with EF BB BF carries a byte order
    // mark.
    const std::string cases[] = {
        "0", "-0", "7", "-7", "18446744073709551615", "18446744073709551616", "-9223372036854775808",
        "-9223372036854775809", "1.5", "-0.0", "1e5", "1E-3", "2.5e+10", "1e-400", "123456789012345678901234",
        R"("plain")", R"("\" \\ \/ \b \f \n \r \t")", R"("\u00e9\u20ac\ud83d\ude00 \u0000 end")",
        "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"", "\"\x7f\"", "true", "false", "null", "[]", "{}",
        " \t\r\n[ 1 , -2 ,\n3.5 , \"x\" , [ ] , { } ] \n", R"({"b":{"a":[true,false,null]},"a":[[[]]]})",
        "\xEF\xBB\xBF[1]", number_list(5000), number_list(1500, " , "),
        R"([0,1,-1,256,1.5,"2",[3],{"k":4}])",
    };
    for (const auto& text : cases) {
        // Cut to 80 characters because the long number lists would otherwise fill the failure
        // output.
        SCOPED_TRACE(text.substr(0, 80));
        // The library's own result is the yardstick. It throws on malformed text, so a case added
        // above must be valid JSON.
        const auto expected = nlohmann::json::parse(text);
        const auto read = fw::parse_json_input(text);
        const auto call = fw::parse_call_input(text);
        ASSERT_TRUE(read) << read.error();
        ASSERT_TRUE(call) << call.error();
        EXPECT_TRUE(same(*read, expected)) << read->dump();
        EXPECT_TRUE(same(*call, expected)) << call->dump();
    }
}

// The last check is a number with a leading zero, which JSON forbids. In the built message the
// list opens at byte 39, the 0 is byte 40 and the 1 after it byte 41, where the error points.
TEST(JsonInputTest, ACallMessageHoldsAProgramCommandsLongByteListsAsByteStrings) {
    // Exactly the shortest list that is held as a byte string; the cases below vary it one
    // property at a time.
    const std::string bytes = number_list(fw::k_min_byte_string);
    // Puts `c` ahead of `a`. The order matters: the last case turns it round by hand and its list
    // is then not held as bytes.
    const auto message = [](std::string_view command, std::string_view args) {
        return std::string(R"({"t":"token","c":")") + std::string(command) + R"(","a":)" + std::string(args) +
               R"(,"b":false})";
    };
    struct Case {
        const char* name;
        std::string text;
        bool byte_string;  // a["audioData"] is held as one
    };
    // `bytes.substr(1)` drops the opening bracket, so `[256,` and its like put one number in front
    // of a full list. Those lists are longer than the minimum, which leaves the odd number as the
    // only reason not to hold them.
    const Case cases[] = {
        {"a recording's audio", message("db_save_audio_locally", R"({"transcriptionId":"t","audioData":)" + bytes + "}"),
         true},
        {"white space between the numbers",
         message("x", R"({"audioData": )" + number_list(fw::k_min_byte_string, " ,\n ") + " }"), true},
        {"one byte short", message("x", R"({"audioData":)" + number_list(fw::k_min_byte_string - 1) + "}"), false},
        {"a number past a byte", message("x", R"({"audioData":[256,)" + bytes.substr(1) + "}"), false},
        {"a negative number", message("x", R"({"audioData":[-1,)" + bytes.substr(1) + "}"), false},
        {"a fraction", message("x", R"({"audioData":[1.5,)" + bytes.substr(1) + "}"), false},
        {"a plug-in's arguments", message("plugin:event|emit", R"({"audioData":)" + bytes + "}"), false},
        {"deeper than an argument", message("x", R"({"audioData":[)" + bytes + "]}"), false},
        {"arguments before the command", R"({"a":{"audioData":)" + bytes + R"(},"c":"x"})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto held = fw::parse_call_message(c.text);
        const auto plain = fw::parse_call_input(c.text);
        ASSERT_TRUE(held) << held.error();
        ASSERT_TRUE(plain) << plain.error();
        // In that one case the list sits one array further in, so the check has to look there. The
        // name is made a `std::string` so that characters are compared and not pointers.
        const auto& audio = c.name == std::string("deeper than an argument") ? (*held)["a"]["audioData"][0]
                                                                             : (*held)["a"]["audioData"];
        EXPECT_EQ(audio.is_binary(), c.byte_string);
        // Held or not, the same numbers; everything else as the plain reader has it.
        auto unheld = *held;
        // Turns the bytes back into an array so that both readings can be compared whole. Each
        // byte becomes an unsigned number, the kind the parser gives non-negative integers, which
        // `same` insists on. The test is needed because `get_binary` throws on other kinds of
        // value.
        if (audio.is_binary())
            unheld["a"]["audioData"] = nlohmann::json::array_t(audio.get_binary().begin(), audio.get_binary().end());
        EXPECT_TRUE(same(unheld, *plain));
    }
    // A malformed call message gets the full reader's error.
    EXPECT_EQ(fw::parse_call_message(message("x", R"({"audioData":[01,)" + bytes.substr(1) + "}")).error(),
              "syntax error at byte 41");
}
