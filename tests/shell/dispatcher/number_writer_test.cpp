/*
 * Pins down the JSON text of numbers, strings and containers, where even a different but equal
 * notation would change what is sent. Fixed tables cover the notation rules and escapes, and
 * random doubles check that written text reads back to the same bits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "shell/command/json_text.h"
#include "shell/command/json_write.h"

namespace voxlane::shell::command {
namespace {

struct NumberCase {
    double value;
    const char* text;
};

TEST(NumberWriter, DoublesInShortestFormWithTheNotationRules) {
    // Plain notation is used from 1e-5 up to just below 1e16, and an exponent outside that:
    // `9.9999e-6` but `0.00001`, `9999999999999998.0` but `1e16`. Whole values keep `.0`, negative
    // zero keeps its sign, and NaN and the infinities become `null`, as JSON has no form for them.
    const NumberCase cases[] = {
        {3.0, "3.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {123.456, "123.456"},
        {0.30000000000000004, "0.30000000000000004"},
        {1e-5, "0.00001"},
        {0.000012345, "0.000012345"},
        {1e-6, "1e-6"},
        {9.9999e-6, "9.9999e-6"},
        {1.5e-7, "1.5e-7"},
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1234567890123.25, "1234567890123.25"},
        {1e16, "1e16"},
        {1.5e16, "1.5e16"},
        {1e17, "1e17"},
        {-1e17, "-1e17"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
        {5e-324, "5e-324"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_double(c.value), c.text);
        EXPECT_EQ(to_json_text(c.value), c.text);
    }
}

TEST(NumberWriter, EveryFiniteDoubleReadsBackTheSame) {
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        // Random bits rather than random values spread the test over all exponents, very small and
        // very large ones included.
        const std::uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // NaN and the infinities are written as `null` and cannot be read back as a double.
        if (!std::isfinite(value)) continue;
        const std::string text = format_double(value);
        SCOPED_TRACE(text);
        const double back = Json::parse(text).get<double>();
        // Compares bits because `==` would take 0.0 and -0.0 for the same.
        EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0);
    }
}

TEST(NumberWriter, IntegersAndFloatsAndJsonValues) {
    EXPECT_EQ(to_json_text(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(to_json_text(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
    EXPECT_EQ(to_json_text(std::int32_t{-1}), "-1");
    // A float is shortened as a float; widened to double first, it would come out as
    // `0.10000000149011612`.
    EXPECT_EQ(to_json_text(0.1f), "0.1");
    EXPECT_EQ(to_json_text(3.0f), "3.0");
    // Integers stay without a fraction while `3.0` keeps its own, and the keys come out sorted.
    EXPECT_EQ(write_json(Json::parse(R"({"b":[1,-2,3.0,1e16,0.5,true,null],"a":"x"})")),
              R"({"a":"x","b":[1,-2,3.0,1e16,0.5,true,null]})");
}

TEST(JsonWriter, StringsEscapedAndNeverFailing) {
    EXPECT_EQ(to_json_text(std::string("q\"b\\n\n\t\r\b\f\x01\x1f/é✓")),
              R"("q\"b\\n\n\t\r\b\f\u0001\u001f/é✓")");
    // Invalid UTF-8 (a lone continuation byte, a truncated sequence, an encoded surrogate) becomes U+FFFD.
    EXPECT_EQ(to_json_text(std::string("a\x80z")), "\"a\xEF\xBF\xBDz\"");
    // Each stray byte is replaced on its own here: two for the truncated sequence, three for the
    // surrogate.
    EXPECT_EQ(to_json_text(std::string("a\xE2\x9C")), "\"a\xEF\xBF\xBD\xEF\xBF\xBD\"");
    EXPECT_EQ(to_json_text(std::string("\xED\xA0\x80")), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
    EXPECT_EQ(to_json_text(std::pair(std::string("w"), std::optional<int>{})), R"(["w",null])");
    EXPECT_EQ(to_json_text(std::tuple(1, true, 2.0)), "[1,true,2.0]");
    EXPECT_EQ(to_json_text(std::map<std::string, int>{{"b", 2}, {"a", 1}}), R"({"a":1,"b":2})");
    // Raw JSON is copied through unchanged, so `z` stays before `a`.
    EXPECT_EQ(to_json_text(RawJson{R"({"z":1,"a":2})"}), R"({"z":1,"a":2})");
}

}  // namespace
}  // namespace voxlane::shell::command
