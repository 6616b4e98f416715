/*
 * Reads JSON values into records through the field lists given to the macros, writes them back as
 * text and compares that text with literal expectations. Success and failure share one table: a
 * case holds either the rewritten record or the exact error message, so the wording of errors is
 * checked as strictly as the values. The later tests cover derived key names, lists and optional
 * records, and how single values without a record appear in errors. No state passes between the
 * tests.
 */
#include "shell/command/record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace voxlane::shell::command {
namespace {

// Shaped like the history records: required texts, optional texts and numbers, a required boolean.
struct Entry {
    std::string id;
    std::string user_id;
    std::string raw_text;
    // An absent key and an explicit null both read as nullopt, and nullopt is written as null,
    // never left out. An empty string stays an empty string, distinct from null.
    std::optional<std::string> edited_text;
    // A JSON integer is accepted here and comes back as a floating number, so 3 is written as 3.0.
    // The string "3.5" is refused.
    std::optional<double> duration_seconds;
    // A number with a fraction part is a wrong type even when it is whole, as with 2.0. An integer
    // outside the 32-bit range is a wrong value instead, so 2147483648 and -2147483649 give a
    // different message.
    std::optional<std::int32_t> paste_count;
    std::optional<std::int64_t> audio_size_bytes;
    // The initializer does not make the key optional: an object without it fails with a missing
    // field error. 0 and "false" are not converted to a boolean.
    bool is_deleted = false;
};
// The order of this list is behaviour, not style. It fixes the order of the written keys and the
// position of each value when a record is read from an array, and its length is the 8 in the
// invalid length messages.
VOXLANE_RECORD(Entry, id, user_id, raw_text, edited_text, duration_seconds, paste_count, audio_size_bytes,
               is_deleted)

struct HotkeyBinding {
    std::string key_code;
    bool hold_to_record = false;
    std::optional<std::uint32_t> delay_ms;
};
// Keys are spelled in camel case from the names listed here, so delay_ms is read and written as
// delayMs.
VOXLANE_RECORD_CAMEL(HotkeyBinding, key_code, hold_to_record, delay_ms)

constexpr const char* k_required = R"("id":"t1","user_id":"u","raw_text":"hi","is_deleted":false)";

// Puts the extra pairs after the required ones, adding the comma only when there are some, so an
// empty argument still gives valid JSON. The argument must be bare pairs without braces.
std::string object_with(const std::string& extra) {
    return std::string("{") + k_required + (extra.empty() ? "" : "," + extra) + "}";
}

struct ReadCase {
    std::string input;
    std::string outcome;  // the record written back, or the reading error
};

TEST(Record, ReadsAndWritesByTheValueRules) {
    // The array cases show the order of checks. Elements are read by position, so a wrong element
    // is reported before a surplus one: with 9 elements and 3 in second place the error names the
    // integer, not the length. Too few elements give the count found, as in 7 of 8. Unknown object
    // keys are ignored, whatever their value.
    const ReadCase cases[] = {
        {object_with(""),
         R"({"id":"t1","user_id":"u","raw_text":"hi","edited_text":null,"duration_seconds":null,"paste_count":null,"audio_size_bytes":null,"is_deleted":false})"},
        {object_with(R"("duration_seconds":3)"),
         R"({"id":"t1","user_id":"u","raw_text":"hi","edited_text":null,"duration_seconds":3.0,"paste_count":null,"audio_size_bytes":null,"is_deleted":false})"},
        {object_with(R"("paste_count":-1,"audio_size_bytes":9223372036854775807,"edited_text":"")"),
         R"({"id":"t1","user_id":"u","raw_text":"hi","edited_text":"","duration_seconds":null,"paste_count":-1,"audio_size_bytes":9223372036854775807,"is_deleted":false})"},
        {object_with(R"("edited_text":null,"paste_count":null,"source":{"any":[1,"x"]},"rawText":5)"),
         R"({"id":"t1","user_id":"u","raw_text":"hi","edited_text":null,"duration_seconds":null,"paste_count":null,"audio_size_bytes":null,"is_deleted":false})"},
        {object_with(R"("paste_count":2.0)"), "invalid type: floating point `2.0`, expected i32"},
        {object_with(R"("paste_count":2147483648)"), "invalid value: integer `2147483648`, expected i32"},
        {object_with(R"("paste_count":-2147483649)"), "invalid value: integer `-2147483649`, expected i32"},
        {object_with(R"("paste_count":"2")"), "invalid type: string \"2\", expected i32"},
        {object_with(R"("audio_size_bytes":9223372036854775808)"),
         "invalid value: integer `9223372036854775808`, expected i64"},
        {object_with(R"("audio_size_bytes":1e3)"), "invalid type: floating point `1000.0`, expected i64"},
        {object_with(R"("duration_seconds":"3.5")"), "invalid type: string \"3.5\", expected f64"},
        {object_with(R"("edited_text":7)"), "invalid type: integer `7`, expected a string"},
        {R"({"id":"t1","user_id":"u","raw_text":"hi","is_deleted":0})",
         "invalid type: integer `0`, expected a boolean"},
        {R"({"id":"t1","user_id":"u","raw_text":"hi","is_deleted":"false"})",
         "invalid type: string \"false\", expected a boolean"},
        {R"({"id":"t1","user_id":"u","raw_text":null,"is_deleted":true})",
         "invalid type: null, expected a string"},
        {R"({"id":"t1","user_id":"u","raw_text":"hi"})", "missing field `is_deleted`"},
        {R"({"id":"t1","user_id":"u","rawText":"hi","is_deleted":true})", "missing field `raw_text`"},
        {R"({"is_deleted":true})", "missing field `id`"},
        // Pairs are examined in byte order of their keys: audio_size_bytes comes before user_id.
        {R"({"id":"t1","user_id":5,"raw_text":"hi","is_deleted":true,"audio_size_bytes":"big"})",
         "invalid type: string \"big\", expected i64"},
        // A wrong value is found before a missing key.
        {R"({"id":"t1","user_id":"u","is_deleted":true,"paste_count":true})",
         "invalid type: boolean `true`, expected i32"},
        {R"(["t1","u","hi",null,1.5,2,null,true])",
         R"({"id":"t1","user_id":"u","raw_text":"hi","edited_text":null,"duration_seconds":1.5,"paste_count":2,"audio_size_bytes":null,"is_deleted":true})"},
        {R"(["t1","u","hi",null,1.5,2,null])", "invalid length 7, expected struct Entry with 8 elements"},
        {R"([])", "invalid length 0, expected struct Entry with 8 elements"},
        {R"(["t1","u","hi",null,1.5,2,null,true,"x"])", "invalid length 9, expected fewer elements in array"},
        {R"(["t1",3,"hi",null,1.5,2,null,true,"x"])", "invalid type: integer `3`, expected a string"},
        {R"("{\"id\":\"t1\"}")", "invalid type: string \"{\\\"id\\\":\\\"t1\\\"}\", expected struct Entry"},
        {R"(null)", "invalid type: null, expected struct Entry"},
        {R"(true)", "invalid type: boolean `true`, expected struct Entry"},
        {R"(12)", "invalid type: integer `12`, expected struct Entry"},
        {R"(-0.5)", "invalid type: floating point `-0.5`, expected struct Entry"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto entry = read_json<Entry>(Json::parse(c.input));
        // Both results are strings, so one comparison covers either outcome, and a case that
        // unexpectedly succeeds or fails prints the record or the error it got.
        EXPECT_EQ(entry ? to_json_text(*entry) : entry.error(), c.outcome);
    }
}

TEST(Record, CamelCaseKeysAreDerivedFromTheFieldNames) {
    // The snake case key_code is just an unknown key here: its "x" neither replaces "F9" nor
    // causes an error.
    auto binding =
        read_json<HotkeyBinding>(Json::parse(R"({"keyCode":"F9","holdToRecord":true,"key_code":"x"})"));
    ASSERT_TRUE(binding) << binding.error();
    EXPECT_EQ(to_json_text(*binding), R"({"keyCode":"F9","holdToRecord":true,"delayMs":null})");
    // With only the snake case spelling present, the field counts as missing, and the message
    // names the key as it is in JSON, not the C++ member.
    EXPECT_EQ(read_json<HotkeyBinding>(Json::parse(R"({"key_code":"F9","holdToRecord":true})")).error(),
              "missing field `keyCode`");
}

TEST(Record, ListsAndOptionalRecordsAreWrittenWhole) {
    std::vector<HotkeyBinding> list{{"A", false, 5}, {"B", true, std::nullopt}};
    EXPECT_EQ(
        to_json_text(list),
        R"([{"keyCode":"A","holdToRecord":false,"delayMs":5},{"keyCode":"B","holdToRecord":true,"delayMs":null}])");
    // Empty containers still produce a document: an empty list is [] and an absent record is null.
    EXPECT_EQ(to_json_text(std::vector<HotkeyBinding>{}), "[]");
    EXPECT_EQ(to_json_text(std::optional<HotkeyBinding>{}), "null");
}

TEST(Record, StringsInErrorsAreQuotedWithEscapes) {
    EXPECT_EQ(read_json<bool>(Json("tab\there \"q\" back\\slash\x01")).error(),
              "invalid type: string \"tab\\there \\\"q\\\" back\\\\slash\\u{1}\", expected a boolean");
    EXPECT_EQ(read_json<bool>(Json("Grüße")).error(), "invalid type: string \"Grüße\", expected a boolean");
    EXPECT_EQ(read_json<std::string>(Json::parse("[1]")).error(),
              "invalid type: sequence, expected a string");
    EXPECT_EQ(read_json<std::string>(Json::parse("{}")).error(), "invalid type: map, expected a string");
    // A negative integer is still an integer, so an unsigned target reports a wrong value, not a
    // wrong type.
    EXPECT_EQ(read_json<std::uint64_t>(Json::parse("-1")).error(),
              "invalid value: integer `-1`, expected u64");
    EXPECT_EQ(read_json<std::uint64_t>(Json::parse("18446744073709551615")).value(), 18446744073709551615ull);
    // One more than the largest 64-bit unsigned number no longer fits an integer, so the parser
    // yields a floating point number and the error becomes one of type, with the rounded value.
    EXPECT_EQ(read_json<std::uint64_t>(Json::parse("18446744073709551616")).error(),
              "invalid type: floating point `1.8446744073709552e19`, expected u64");
}

}  // namespace
}  // namespace voxlane::shell::command
