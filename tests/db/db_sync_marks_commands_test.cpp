// The sync marks of the history and the notes, through the command table on the real database file.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "db/ipc_fixture.h"

namespace voxlane::db::testing {
namespace {

// The time as the web interface writes it, to the millisecond.
std::string iso_now() {
    // The clock is read once and both parts are taken from that value. Two readings could fall on
    // either side of a second and give a time almost a second off.
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    // The text ends in "Z", so the fields must be UTC and not local time.
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    // The milliseconds are padded to three digits: 7 becomes ".007", where ".7" would mean 700
    // milliseconds.
    return fmt::format("{}.{:03}Z", text, millis);
}

// A time strictly after every change made so far (the change times have millisecond steps).
std::string a_moment_later() {
    // Waiting longer than one step makes the returned time larger even after both sides are cut to
    // milliseconds. With an equal time, a test could not tell a change before the moment from one
    // at it.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return iso_now();
}

class SyncMarksTest : public IpcTest {
  protected:
    // fromService is sent only when it is true, so ordinary saves also cover the case where the
    // argument is absent.
    std::string save(const Json& record, bool from_service = false) {
        Json args = {{"transcription", record}};
        if (from_service) args["fromService"] = true;
        return call("db_save_transcription", args);
    }
    // The ids of the user's marked rows, newest first, comma-separated.
    std::string marked(const std::string& user = "u1") {
        std::string ids;
        for (const auto& row : value("db_get_transcriptions_to_sync", {{"userId", user}, {"limit", 100}}))
            ids += (ids.empty() ? "" : ",") + row["id"].get<std::string>();
        return ids;
    }
    std::string mark_synced(const Json& ids, const std::string& synced_at, const std::string& user = "u1") {
        return call("db_mark_transcriptions_synced", {{"userId", user}, {"ids", ids}, {"syncedAt", synced_at}});
    }
    // Reads as u1 only; rows of other users need their own call.
    Json row(const std::string& id) { return value("db_get_transcription", {{"userId", "u1"}, {"id", id}}); }
};

TEST_F(SyncMarksTest, LocalChangesMarkTheRowAndASentBatchClearsIt) {
    ASSERT_EQ(save(transcription("old", "u1", "old", "2026-01-01T10:00:00.000Z")), "ok null");
    ASSERT_EQ(save(transcription("new", "u1", "new", "2026-01-02T10:00:00.000Z")), "ok null");
    ASSERT_EQ(save(transcription("theirs", "u2", "theirs", "2026-01-03T10:00:00.000Z")), "ok null");
    EXPECT_EQ(marked(), "new,old");

    // The batch names u2's row as well. It is skipped without an error, the count stays at 2, and
    // that row keeps its mark.
    EXPECT_EQ(mark_synced({"new", "old", "theirs"}, a_moment_later()), "ok 2");
    EXPECT_EQ(marked(), "");
    EXPECT_EQ(marked("u2"), "theirs");

    // These commands change a row in different ways, and each of them must mark it for the next
    // sync.
    struct Case {
        std::string command;
        Json args;
    } cases[] = {
        {"db_update_transcription_text", {{"editedText", "changed"}}},
        {"db_update_transcription_paste", Json::object()},
        {"db_set_audio_expiration",
         {{"audioFilePath", "local:///a.pcm"}, {"audioSizeBytes", 10}, {"retentionDays", 14}}},
    };
    // A round starts with no marked rows of u1 and clears its own mark at the end, so a mark seen
    // inside it can only come from the command under test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Json args = c.args;
        args["userId"] = "u1";
        args["id"] = "old";
        ASSERT_EQ(call(c.command, args), "ok true");
        EXPECT_EQ(marked(), "old");
        // Another user's id changes nothing and marks nothing.
        args["userId"] = "u2";
        // The answer alone would not show a stray mark, so the count and the empty list below
        // confirm that one sync leaves nothing behind.
        EXPECT_EQ(call(c.command, args), "ok false");
        EXPECT_EQ(mark_synced({"old"}, a_moment_later()), "ok 1");
        EXPECT_EQ(marked(), "");
    }
    // A save here is a change too, even of a record that claims a sync time.
    Json resaved = row("new");
    resaved["formatted_text"] = "New, resaved.";
    ASSERT_EQ(save(resaved), "ok null");
    EXPECT_EQ(marked(), "new");
}

TEST_F(SyncMarksTest, ChangeWhileItsBatchIsInFlightStaysMarked) {
    for (const auto* id : {"a", "b", "c"})
        ASSERT_EQ(save(transcription(id, "u1", id, std::string("2026-01-01T10:00:00.000Z"))), "ok null");
    // Taken after the saves but before the batch is read, so it covers what the batch contains and
    // nothing that changes later. Taking it after the service answered would also clear the edit
    // made in between.
    const std::string read_at = a_moment_later();
    const Json batch = value("db_get_transcriptions_to_sync", {{"userId", "u1"}});
    ASSERT_EQ(batch.size(), 3u);
    // While the batch is with the service: an edit, and a paste of a row not in the batch's ids.
    ASSERT_EQ(call("db_update_transcription_text", {{"userId", "u1"}, {"id", "b"}, {"editedText", "late"}}),
              "ok true");
    // Both ids are counted although b stays marked: the number says how many rows were found for
    // the user, not how many became clean.
    EXPECT_EQ(mark_synced({"a", "b"}, read_at), "ok 2");
    // Equal timestamps come in row order.
    EXPECT_EQ(marked(), "b,c");
    EXPECT_EQ(row("b")["edited_text"], "late");
    // The next push sends b with its edit, and then it is clean.
    EXPECT_EQ(mark_synced({"b", "c"}, a_moment_later()), "ok 2");
    EXPECT_EQ(marked(), "");
}

TEST_F(SyncMarksTest, MarkingNeedsATimeAndNeverMovesTheSyncTimeBack) {
    ASSERT_EQ(save(transcription("a", "u1", "a", "2026-01-01T10:00:00.000Z")), "ok null");
    // A text that is no time is refused before anything is written, and the row stays marked.
    EXPECT_EQ(mark_synced({"a"}, "soon"),
              "err Failed to mark transcriptions as synced: syncedAt is not a time");
    EXPECT_EQ(marked(), "a");
    EXPECT_EQ(mark_synced({"a"}, "2099-01-01T00:00:00.000Z"), "ok 1");
    // An earlier time still answers 1, since the row was found, but the stored time keeps the
    // later value. A late answer to an old batch therefore cannot undo a newer mark.
    EXPECT_EQ(mark_synced({"a"}, "2098-01-01T00:00:00.000Z"), "ok 1");
    EXPECT_EQ(row("a")["synced_at"], "2099-01-01T00:00:00.000Z");
    // An empty batch is valid and changes no rows.
    EXPECT_EQ(mark_synced(Json::array(), a_moment_later()), "ok 0");
}

TEST_F(SyncMarksTest, ServiceCopyKeepsWhatItLacksAndNeverOverwritesAMarkedRow) {
    // Gives the optional fields recognisable values, so that a field lost or reset in the merge
    // below shows up by name.
    const Json local = transcription("t", "u1", "local words", "2026-01-01T10:00:00.000Z",
                                     {{"edited_text", "my edit"},
                                      {"app_context", R"({"app_name":"code"})"},
                                      {"language", "en"},
                                      {"insertion_method", "VoxlaneClipboard"},
                                      {"paste_count", 3},
                                      {"audio_file_path", "local:///t.pcm"},
                                      {"audio_size_bytes", 640},
                                      {"audio_deleted_at", "2026-01-05 00:00:00"},
                                      {"created_at", "2026-01-01 10:00:01"},
                                      {"status", "failed"}});
    ASSERT_EQ(save(local), "ok null");
    // The row must be clean first. While it is marked, a copy from the service is not written at
    // all, and the merge could not be seen.
    ASSERT_EQ(mark_synced({"t"}, a_moment_later()), "ok 1");

    // The service's copy, stamped synced when it arrives: new texts, none of the optional fields.
    const std::string pulled_at = a_moment_later();
    const Json copy =
        transcription("t", "u1", "service words", "2026-01-01T10:00:00.000Z", {{"synced_at", pulled_at}});
    ASSERT_EQ(save(copy, true), "ok null");
    Json merged = row("t");
    // Three rules meet here. The texts and synced_at come from the copy, and optional fields the
    // copy lacks keep their local values, such as paste_count 3. status is the exception: the copy
    // has none, so the local "failed" is cleared.
    struct Field {
        const char* key;
        Json expected;
    } fields[] = {
        {"raw_text", "service words"},
        {"formatted_text", "service words"},
        {"edited_text", "my edit"},
        {"app_context", R"({"app_name":"code"})"},
        {"language", "en"},
        {"insertion_method", "VoxlaneClipboard"},
        {"paste_count", 3},
        {"audio_file_path", "local:///t.pcm"},
        {"audio_size_bytes", 640},
        {"audio_deleted_at", "2026-01-05 00:00:00"},
        {"created_at", "2026-01-01 10:00:01"},
        {"synced_at", pulled_at},
        {"status", nullptr},
    };
    for (const auto& f : fields) EXPECT_EQ(merged[f.key], f.expected) << f.key;
    // The merge itself is not a local change; marking it would send the service its own copy back.
    EXPECT_EQ(marked(), "");

    // Saving the same copy again changes nothing.
    ASSERT_EQ(save(copy, true), "ok null");
    // Compares the whole row, so a repeated pull must not touch even a time or a counter.
    EXPECT_EQ(row("t"), merged);

    // A value the service has replaces the local one.
    Json edited_there = copy;
    edited_there["edited_text"] = "their edit";
    edited_there["paste_count"] = 5;
    ASSERT_EQ(save(edited_there, true), "ok null");
    EXPECT_EQ(row("t")["edited_text"], "their edit");
    EXPECT_EQ(row("t")["paste_count"], 5);

    // Edited here and not sent yet: the service's copy is not written at all.
    ASSERT_EQ(call("db_update_transcription_text", {{"userId", "u1"}, {"id", "t"}, {"editedText", "newer"}}),
              "ok true");
    // Taken after the local edit, so it holds the text "newer" that the copy must not replace.
    const Json before = row("t");
    Json stale = copy;
    // The copy gets a time later than the edit, which shows that the mark decides and not the
    // newer time.
    stale["synced_at"] = a_moment_later();
    // A skipped copy answers the same as a written one, so only reading the row back shows that
    // nothing happened.
    EXPECT_EQ(save(stale, true), "ok null");
    EXPECT_EQ(row("t"), before);
    EXPECT_EQ(marked(), "t");

    // A record the machine never had comes in unmarked, with the database's empty values; another
    // user's id stays refused.
    ASSERT_EQ(save(transcription("fresh", "u1", "fresh", "2026-03-01T00:00:00.000Z",
                                 {{"synced_at", "2026-03-01T00:00:01.000Z"}}),
                   true),
              "ok null");
    // The record has no paste_count and there is no local value to keep, so the column holds 0,
    // not null.
    EXPECT_EQ(row("fresh")["paste_count"], 0);
    EXPECT_EQ(marked(), "t");
    // The ownership check holds for copies from the service as well, here against a row of u1.
    EXPECT_EQ(save(transcription("t", "u2", "x", "2026-01-01T10:00:00.000Z", {{"synced_at", iso_now()}}), true),
              "err Failed to save transcription: a transcription with this id belongs to another user");
}

TEST_F(SyncMarksTest, APulledPageIsSavedInOneCallWithEachRecordsOutcome) {
    ASSERT_EQ(save(transcription("synced", "u1", "old words", "2026-01-01T10:00:00.000Z")), "ok null");
    ASSERT_EQ(save(transcription("edited", "u1", "mine", "2026-01-02T10:00:00.000Z")), "ok null");
    ASSERT_EQ(save(transcription("theirs", "u2", "theirs", "2026-01-03T10:00:00.000Z")), "ok null");
    ASSERT_EQ(mark_synced({"synced", "edited"}, a_moment_later()), "ok 2");
    // Edited after its sync, so this row is marked again and the page must leave it as it is.
    ASSERT_EQ(
        call("db_update_transcription_text", {{"userId", "u1"}, {"id", "edited"}, {"editedText", "my edit"}}),
        "ok true");
    const Json edited = row("edited");

    const Json synced_at = a_moment_later();
    const Json stamp = {{"synced_at", synced_at}};
    // An outcome is null when the record caused no error, which includes the skipped "edited" row,
    // and otherwise the error text. The two failing records come last, so the rows checked below
    // also show that a failure does not undo the records saved before it.
    struct Case {
        Json record;
        Json outcome;
    } cases[] = {
        {transcription("synced", "u1", "new words", "2026-01-01T10:00:00.000Z", stamp), nullptr},
        {transcription("edited", "u1", "service words", "2026-01-02T10:00:00.000Z", stamp), nullptr},
        {transcription("fresh", "u1", "fresh", "2026-01-04T10:00:00.000Z", stamp), nullptr},
        {transcription("theirs", "u1", "x", "2026-01-03T10:00:00.000Z", stamp),
         "Failed to save transcription: a transcription with this id belongs to another user"},
        {transcription("nobody", "", "x", "2026-01-05T10:00:00.000Z", stamp), "user_id is required"},
    };
    // Page and expected outcomes are filled in the same loop, because an outcome belongs to its
    // record by position alone.
    Json page = Json::array();
    Json outcomes = Json::array();
    for (const auto& c : cases) {
        page.push_back(c.record);
        outcomes.push_back(c.outcome);
    }
    EXPECT_EQ(value("db_save_service_transcriptions", {{"transcriptions", page}}), outcomes);
    EXPECT_EQ(row("synced")["formatted_text"], "new words");
    // The null outcome does not tell skipped from saved, so the row is compared with its earlier
    // copy.
    EXPECT_EQ(row("edited"), edited);
    EXPECT_EQ(row("fresh")["synced_at"], synced_at);
    EXPECT_EQ(marked(), "edited");
    EXPECT_EQ(value("db_get_transcription", {{"userId", "u2"}, {"id", "theirs"}})["formatted_text"],
              "theirs");
    // An empty page gives an empty list of outcomes, not null.
    EXPECT_EQ(call("db_save_service_transcriptions", {{"transcriptions", Json::array()}}), "ok []");
}

TEST_F(SyncMarksTest, ChangedNotesAreTheNewTheEditedAndTheDeletedAfterASync) {
    // A note is changed when it was never synced or was modified after its sync, with times in
    // either notation compared as times. A deleted note counts only if it has been synced:
    // "deleted-never-sent" stays out because the service has nothing to remove, while
    // "deleted-after-sync" must still be reported.
    struct Case {
        const char* id;
        const char* modified_at;
        Json synced_at;
        bool deleted;
        bool changed;
    } cases[] = {
        {"new", "2026-01-01T09:00:00.000Z", nullptr, false, true},
        {"synced", "2026-01-01T09:00:00.000Z", "2026-01-01 10:00:00", false, false},
        {"edited", "2026-01-01 11:00:00", "2026-01-01T10:00:00.000Z", false, true},
        // As text "2026-01-01T09..." sorts after "2026-01-01 10..."; as times it is earlier.
        {"text-later-time-earlier", "2026-01-01T09:30:00Z", "2026-01-01 10:00:00", false, false},
        {"deleted-never-sent", "2026-01-01 11:00:00", nullptr, true, false},
        {"deleted-after-sync", "2026-01-01 11:00:00", "2026-01-01 10:00:00", true, true},
    };
    std::string expected;
    // Counts down from 10 to 5 over the six rows, so each note is older than the one before it.
    // The list is newest first and therefore follows the order of the table. The two-digit padding
    // keeps the minutes valid, as in "05".
    int minute = 10;
    for (const auto& c : cases) {
        Json note = {{"id", c.id},           {"user_id", "u1"},       {"content", c.id},
                     {"content_preview", c.id}, {"created_at", fmt::format("2026-01-01T00:{:02}:00.000Z", minute--)},
                     {"modified_at", c.modified_at}, {"synced_at", c.synced_at}, {"is_deleted", c.deleted}};
        ASSERT_EQ(call("db_save_note", {{"note", note}}), "ok null") << c.id;
        // Builds the expected text from the flags in the table, so a new row needs no second list
        // to be updated.
        if (c.changed) expected += (expected.empty() ? "" : ",") + std::string(c.id);
    }
    std::string ids;
    for (const auto& note : value("db_get_changed_notes", {{"userId", "u1"}}))
        ids += (ids.empty() ? "" : ",") + note["id"].get<std::string>();
    EXPECT_EQ(ids, expected);
    // The notes all belong to u1, so another user gets an empty list.
    EXPECT_EQ(value("db_get_changed_notes", {{"userId", "u2"}}), Json::array());
}

}  // namespace
}  // namespace voxlane::db::testing
