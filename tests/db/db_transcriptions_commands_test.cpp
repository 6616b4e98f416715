/*
 * Exercises the transcription commands end to end: each test sends a command name with JSON
 * arguments and compares the reply, which is text beginning with "ok " and a JSON payload or "err
 * " and a message. Rows mostly enter through the save command and are read back through the get,
 * list, search and count commands, so a test covers both writing and reading. Many checks compare
 * the complete reply, so the wording of messages and the form of numbers are part of what is fixed
 * here. Several tests add a second user, because rows must stay within their owner.
 */
#include <gtest/gtest.h>

#include "db/ipc_fixture.h"

namespace voxlane::db::testing {
namespace {

class TranscriptionCommandsTest : public IpcTest {
  protected:
    std::string save(const Json& record) {
        return call("db_save_transcription", {{"transcription", record}});
    }
};

// Prefix of the replies for records that cannot be read. A refusal made after reading, such as the
// one for user_id, comes without it.
const std::string k_arg = "err invalid args `transcription` for command `db_save_transcription`: ";

TEST_F(TranscriptionCommandsTest, RecordReadingRules) {
    const Json base = transcription("r", "u1", "hello", "2026-01-01T00:00:00.000Z");
    // Builds a variant from a fresh copy of base, so no case sees the changes of another. An
    // object holding $remove erases the key; any other value, null and plain objects included, is
    // stored as it is.
    auto with = [&](Json changes) {
        Json record = base;
        for (auto& [key, v] : changes.items()) {
            if (v.is_object() && v.contains("$remove"))
                record.erase(key);
            else
                record[key] = v;
        }
        return record;
    };
    // Null cannot stand for "leave the key out", since a null raw_text and a missing raw_text give
    // different errors below.
    const Json remove = {{"$remove", true}};
    // A record may also come as an array, read by position in the order of the keys in the full
    // reply of the next test: index 5 is the timestamp, 11 the paste count and 18, the last, the
    // status.
    Json array19 = Json::array({"a19", "u1", "raw", "fmt", nullptr, "2026", 1.5, "en", nullptr, nullptr,
                                nullptr, 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "failed"});
    // One element short and one too many are refused with different messages, so both sides of 19
    // are tried.
    Json array18 = array19;
    array18.erase(array18.size() - 1);
    Json array20 = array19;
    array20.push_back(nullptr);
    // The integer cases sit one above the limits: 2147483647 for i32 and 9223372036854775807 for
    // i64. A float is refused for an integer field even when whole, as 2.0 is. With two faults in
    // one record, a wrong type in audio_size_bytes is reported before one in user_id, and a wrong
    // type in language before the missing timestamp.
    struct Case {
        Json record;
        std::string expected;
    } cases[] = {
        {base, "ok null"},
        {with({{"paste_count", -1}, {"source", {{"any", "thing"}}}}), "ok null"},
        {with({{"paste_count", 2.0}}), k_arg + "invalid type: floating point `2.0`, expected i32"},
        {with({{"paste_count", 2147483648LL}}), k_arg + "invalid value: integer `2147483648`, expected i32"},
        {with({{"audio_size_bytes", Json::parse("9223372036854775808")}}),
         k_arg + "invalid value: integer `9223372036854775808`, expected i64"},
        {with({{"raw_text", nullptr}}), k_arg + "invalid type: null, expected a string"},
        {with({{"raw_text", ""}}), "ok null"},
        {with({{"raw_text", remove}, {"rawText", "x"}}), k_arg + "missing field `raw_text`"},
        {with({{"user_id", 5}, {"audio_size_bytes", "big"}}),
         k_arg + "invalid type: string \"big\", expected i64"},
        {with({{"timestamp", remove}, {"language", 7}}),
         k_arg + "invalid type: integer `7`, expected a string"},
        {with({{"duration_seconds", "3"}}), k_arg + "invalid type: string \"3\", expected f64"},
        {array19, "ok null"},
        {array18, k_arg + "invalid length 18, expected struct Transcription with 19 elements"},
        {array20, k_arg + "invalid length 20, expected fewer elements in array"},
        {Json(base.dump()),
         k_arg + "invalid type: string " + Json(base.dump()).dump() + ", expected struct Transcription"},
        {with({{"user_id", ""}}), "err user_id is required"},
        {with({{"user_id", " "}, {"id", "blank-user"}}), "ok null"},
    };
    for (const auto& c : cases) EXPECT_EQ(save(c.record), c.expected) << c.record.dump();
    // The last array element must have landed in status, which shows that positions map to the
    // right fields and not just that the length was accepted.
    EXPECT_EQ(value("db_get_transcription", {{"userId", "u1"}, {"id", "a19"}})["status"], "failed");
    // A single space counts as a user id and is kept untrimmed, so the row is found under exactly
    // that text.
    EXPECT_EQ(value("db_get_transcription", {{"userId", " "}, {"id", "blank-user"}})["id"], "blank-user");
}

TEST_F(TranscriptionCommandsTest, RecordWithOnlyRequiredKeysComesBackWithEveryKey) {
    ASSERT_EQ(save(transcription("t1", "u1", "hi", "2026-01-01T10:00:00.000Z", {{"duration_seconds", 3}})),
              "ok null");
    const auto text = call("db_get_transcription", {{"userId", "u1"}, {"id", "t1"}});
    // Skips the three characters of "ok " to reach the JSON.
    const Json row = Json::parse(text.substr(3));
    // The creation time is filled in during the save and cannot be known beforehand, so it is
    // taken from the reply and spliced into the expected text.
    const std::string created = row["created_at"];
    // Comparing text rather than parsed JSON also fixes the key order and the number form: the
    // integer 3 sent as duration must come back as 3.0.
    EXPECT_EQ(text,
              "ok " +
                  std::string(R"({"id":"t1","user_id":"u1","raw_text":"hi","formatted_text":"hi",)"
                              R"("edited_text":null,"timestamp":"2026-01-01T10:00:00.000Z",)"
                              R"("duration_seconds":3.0,"language":null,"app_context":null,)"
                              R"("insertion_method":null,"pasted_at":null,"paste_count":0,)"
                              R"("audio_file_path":null,"audio_size_bytes":null,"audio_expires_at":null,)"
                              R"("audio_deleted_at":null,"created_at":")") +
                  created + R"(","synced_at":null,"status":null})");
    // A form like 2026-01-01 10:00:00 has 19 characters with a space at index 10, unlike the T and
    // milliseconds of the timestamps sent by callers.
    EXPECT_EQ(created.size(), 19u) << created;
    EXPECT_EQ(created[10], ' ') << "the database's own time form";
}

TEST_F(TranscriptionCommandsTest, SavingAnIdAgainReplacesTheWholeRow) {
    ASSERT_EQ(save(transcription("t", "u1", "first version", "2026-01-01",
                                 {{"language", "en"}, {"paste_count", 4}, {"created_at", "2020-01-01"}})),
              "ok null");
    // This save leaves out language, paste_count and created_at, so the checks below show that
    // omitted fields fall back to their defaults instead of keeping the earlier values.
    ASSERT_EQ(save(transcription("t", "u1", "second text", "2026-01-02")), "ok null");
    const Json row = value("db_get_transcription", {{"userId", "u1"}, {"id", "t"}});
    EXPECT_EQ(row["raw_text"], "second text");
    EXPECT_EQ(row["language"], nullptr);
    EXPECT_EQ(row["paste_count"], 0);
    EXPECT_NE(row["created_at"], "2020-01-01");
    EXPECT_EQ(value("db_get_transcription_count", {{"userId", "u1"}}), 1);
    // The search must forget the replaced text as well; a stale entry would still find the row by
    // "first".
    EXPECT_EQ(call("db_search_transcriptions", {{"userId", "u1"}, {"query", "first"}}), "ok []");
    EXPECT_EQ(value("db_search_transcriptions", {{"userId", "u1"}, {"query", "second"}}).size(), 1u);
}

TEST_F(TranscriptionCommandsTest, SaveNeverTakesOverAnotherUsersRow) {
    ASSERT_EQ(save(transcription("shared", "alice", "alice words", "2026-01-01")), "ok null");
    EXPECT_EQ(save(transcription("shared", "mallory", "replaced", "2026-01-02")),
              "err Failed to save transcription: a transcription with this id belongs to another user");
    EXPECT_EQ(value("db_get_transcription", {{"userId", "alice"}, {"id", "shared"}})["raw_text"],
              "alice words");
    // The refused save must leave nothing behind under the second user either.
    EXPECT_EQ(call("db_get_transcriptions", {{"userId", "mallory"}}), "ok []");
}

TEST_F(TranscriptionCommandsTest, ListsOrderLimitAndPage) {
    // Rows are saved oldest first, so the newest-first lists below cannot come from insertion
    // order. The day is one digit after a 0, which holds for i up to 9.
    for (int i = 1; i <= 5; ++i) {
        ASSERT_EQ(save(transcription("t" + std::to_string(i), "u1", "text", "2026-01-0" + std::to_string(i))),
                  "ok null");
    }
    // Has the latest timestamp of all, so it would head the first user's list if the user filter
    // failed.
    ASSERT_EQ(save(transcription("other", "u2", "text", "2026-01-09")), "ok null");
    auto ids = [&](const Json& args) {
        std::string out;
        for (const auto& row : value("db_get_transcriptions", args))
            out += row["id"].get<std::string>() + " ";
        return out;
    };
    EXPECT_EQ(ids({{"userId", "u1"}}), "t5 t4 t3 t2 t1 ");
    // Offset 2 skips t5 and t4, then limit 2 takes t3 and t2.
    EXPECT_EQ(ids({{"userId", "u1"}, {"limit", 2}, {"offset", 2}}), "t3 t2 ");
    EXPECT_EQ(ids({{"userId", "u1"}, {"limit", nullptr}, {"offset", nullptr}}), "t5 t4 t3 t2 t1 ");
    // Zero is a real limit and gives no rows, while a negative limit, like a null or omitted one,
    // returns all five.
    EXPECT_EQ(ids({{"userId", "u1"}, {"limit", 0}}), "");
    EXPECT_EQ(ids({{"userId", "u1"}, {"limit", -1}}), "t5 t4 t3 t2 t1 ");
    EXPECT_EQ(ids({{"userId", "u1"}, {"offset", 10}}), "");
    EXPECT_EQ(
        call("db_get_transcriptions", {{"userId", "u1"}, {"limit", 1.5}}),
        "err invalid args `limit` for command `db_get_transcriptions`: invalid type: floating point `1.5`, "
        "expected i32");
    EXPECT_EQ(call("db_get_transcriptions", Json::object()),
              "err invalid args `userId` for command `db_get_transcriptions`: command db_get_transcriptions "
              "missing required key userId");
}

TEST_F(TranscriptionCommandsTest, DateRangeIsInclusiveAndComparedAsText) {
    for (const char* ts :
         {"2026-03-01T08:00:00.000Z", "2026-03-02T09:30:00.000Z", "2026-03-03T00:00:00.000Z"}) {
        // The timestamp doubles as the id, so characters 8 and 9 of an id give the day that the
        // helper below prints.
        ASSERT_EQ(save(transcription(ts, "u1", "x", ts)), "ok null");
    }
    auto ids = [&](const std::string& start, const std::string& end) {
        std::string out;
        for (const auto& row : value("db_get_transcriptions_by_date_range",
                                     {{"userId", "u1"}, {"startDate", start}, {"endDate", end}}))
            out += row["id"].get<std::string>().substr(8, 2) + " ";
        return out;
    };
    EXPECT_EQ(ids("2026-03-01T08:00:00.000Z", "2026-03-03T00:00:00.000Z"), "03 02 01 ");
    // A text sorts after its own prefix. The bare start date therefore admits the row of 08:00 on
    // the 1st, while the bare end date shuts out the row of 09:30 on the 2nd.
    EXPECT_EQ(ids("2026-03-01", "2026-03-02"), "01 ");
    EXPECT_EQ(value("db_get_transcriptions_by_date_range",
                    {{"userId", "u1"}, {"startDate", ""}, {"endDate", "9"}, {"limit", 1}})
                  .size(),
              1u);
}

TEST_F(TranscriptionCommandsTest, SingleRowChangesAnswerWhetherTheUsersRowMatched) {
    ASSERT_EQ(save(transcription("t", "u1", "text", "2026-01-01")), "ok null");
    // The cases run in order against one row. The calls of the other user come first and must
    // change nothing, and the unsynced list with limit 0 is asked before the row is marked, so
    // there its emptiness comes from the limit.
    struct Case {
        const char* command;
        Json args;
        const char* expected;
    } cases[] = {
        {"db_update_transcription_text", {{"userId", "u2"}, {"id", "t"}, {"editedText", "x"}}, "ok false"},
        {"db_update_transcription_paste", {{"userId", "u2"}, {"id", "t"}}, "ok false"},
        {"db_mark_synced", {{"userId", "u2"}, {"id", "t"}}, "ok false"},
        {"db_delete_transcription", {{"userId", "u2"}, {"id", "t"}}, "ok false"},
        {"db_get_transcription", {{"userId", "u2"}, {"id", "t"}}, "ok null"},
        {"db_update_transcription_text", {{"userId", "u1"}, {"id", "nope"}, {"editedText", "x"}}, "ok false"},
        {"db_update_transcription_text",
         {{"userId", "u1"}, {"id", "t"}, {"editedText", "my correction"}},
         "ok true"},
        {"db_update_transcription_paste", {{"userId", "u1"}, {"id", "t"}}, "ok true"},
        {"db_update_transcription_paste", {{"userId", "u1"}, {"id", "t"}}, "ok true"},
        {"db_get_unsynced_transcriptions", {{"userId", "u1"}, {"limit", 0}}, "ok []"},
        {"db_mark_synced", {{"userId", "u1"}, {"id", "t"}}, "ok true"},
        {"db_get_unsynced_transcriptions", {{"userId", "u1"}}, "ok []"},
        {"db_update_transcription_text",
         {{"userId", "u1"}, {"id", "t"}},
         "err invalid args `editedText` for command "
         "`db_update_transcription_text`: command db_update_transcription_text missing required key "
         "editedText"},
    };
    for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args), c.expected) << c.command << " " << c.args;
    const Json row = value("db_get_transcription", {{"userId", "u1"}, {"id", "t"}});
    EXPECT_EQ(row["edited_text"], "my correction");
    // A correction goes to edited_text only and leaves the raw text as saved.
    EXPECT_EQ(row["raw_text"], "text");
    // Exactly the two matching paste calls count; the earlier one by the other user does not.
    EXPECT_EQ(row["paste_count"], 2);
    EXPECT_EQ(row["pasted_at"].get<std::string>().size(), 19u);
    EXPECT_EQ(row["synced_at"].get<std::string>().size(), 19u);
    // The word occurs only in the edited text, so the search has to cover corrections too.
    EXPECT_EQ(value("db_search_transcriptions", {{"userId", "u1"}, {"query", "correction"}}).size(), 1u);
    EXPECT_EQ(call("db_delete_transcription", {{"userId", "u1"}, {"id", "t"}}), "ok true");
    EXPECT_EQ(call("db_delete_transcription", {{"userId", "u1"}, {"id", "t"}}), "ok false");
}

TEST_F(TranscriptionCommandsTest, ClearAndCountStayWithinTheUser) {
    EXPECT_EQ(call("db_clear_transcriptions", {{"userId", "u1"}}), "ok 0");
    EXPECT_EQ(call("db_get_transcription_count", {{"userId", "u1"}}), "ok 0");
    for (const char* id : {"a", "b", "c"}) ASSERT_EQ(save(transcription(id, "u1", "x", "2026")), "ok null");
    ASSERT_EQ(save(transcription("d", "u2", "x", "2026")), "ok null");
    EXPECT_EQ(call("db_get_transcription_count", {{"userId", "u1"}}), "ok 3");
    // The reply carries the number of rows removed, and the count of the other user below must
    // still be 1.
    EXPECT_EQ(call("db_clear_transcriptions", {{"userId", "u1"}}), "ok 3");
    EXPECT_EQ(call("db_get_transcription_count", {{"userId", "u1"}}), "ok 0");
    EXPECT_EQ(call("db_get_transcription_count", {{"userId", "u2"}}), "ok 1");
}

TEST_F(TranscriptionCommandsTest, UnreadableStoredRowFailsTheReadsThatMeetIt) {
    ASSERT_EQ(save(transcription("big", "u1", "x", "2026")), "ok null");
    // Written by direct SQL because the save command refuses this value. The column stores it, but
    // it is one above the largest i32, so reading the row back fails.
    exec("UPDATE transcriptions SET paste_count = 2147483648 WHERE id = 'big'");
    const std::string cause = "Invalid column type";
    // A list with one unreadable row fails as a whole instead of leaving that row out. The
    // single-row read below fails too, under a different message prefix.
    EXPECT_TRUE(
        call("db_get_transcriptions", {{"userId", "u1"}}).starts_with("err Failed to collect results: "));
    EXPECT_TRUE(call("db_get_transcription", {{"userId", "u1"}, {"id", "big"}})
                    .starts_with("err Failed to execute query: "));
    EXPECT_TRUE(call("db_get_unsynced_transcriptions", {{"userId", "u1"}})
                    .starts_with("err Failed to collect results: "));
    EXPECT_EQ(call("db_get_transcriptions", {{"userId", "u2"}}), "ok []") << "other users are unaffected";
    (void)cause;
}

}  // namespace
}  // namespace voxlane::db::testing
