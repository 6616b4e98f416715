/*
 * Calls the audio commands by name with JSON arguments and checks the answer text, which starts
 * with "ok " or "err ". The first test follows recordings through save, read, path lookup and
 * delete, the second checks that deleting rows also removes their .pcm files, and the third
 * follows expiry times, the list of expired audio and the size total per user. A file is tied to
 * its row only by the transcription id, which becomes the file name. Within a test, later calls
 * depend on the rows and files left by earlier ones, so their order matters.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "db/ipc_fixture.h"

namespace voxlane::db::testing {
namespace {

class AudioCommandsTest : public IpcTest {
  protected:
    std::filesystem::path audio() const { return app_folder() / "audio"; }
    // Text and timestamp are fixed, so rows differ only by id, user and the fields in extra. The
    // raw answer is returned, and callers must check for "ok null" themselves.
    std::string save_row(const std::string& id, const std::string& user, Json extra = Json::object()) {
        return call("db_save_transcription",
                    {{"transcription", transcription(id, user, "text", "2026-01-01T00:00:00Z", extra)}});
    }
};

TEST_F(AudioCommandsTest, FilesAreWrittenFoundReadAndDeletedByTheirIdsFinalComponent) {
    const std::string id = "0b6c7d2e-1111-4a4a-9b9b-222233334444";
    // The values sit on both sides of the sign bit and include a zero. A byte 255 passed through a
    // signed char would come back as -1, and a copy that stopped at zero would come back empty.
    const Json bytes = Json::array({0, 1, 127, 128, 255});
    EXPECT_EQ(call("db_save_audio_locally", {{"transcriptionId", id}, {"audioData", bytes}}),
              "ok " + Json((audio() / (id + ".pcm")).string()).dump());
    EXPECT_EQ(call("db_read_local_audio", {{"transcriptionId", id}}), "ok [0,1,127,128,255]");
    EXPECT_EQ(call("db_save_audio_locally", {{"transcriptionId", id}, {"audioData", Json::array({9})}})
                  .substr(0, 3),
              "ok ");
    // The second recording is shorter than the first on purpose: writing over the old file without
    // truncating it would answer [9,1,127,128,255].
    EXPECT_EQ(call("db_read_local_audio", {{"transcriptionId", id}}), "ok [9]") << "a second save replaces";
    EXPECT_EQ(call("db_get_local_audio_path", {{"transcriptionId", id}}),
              "ok " + Json((audio() / (id + ".pcm")).string()).dump());

    // The rows run in order on the same folder. The byte saved as "../../escape" is read through
    // "x\\y:z/escape" and deleted through "/tmp/escape", because slash, backslash and colon paths
    // here all end in the component "escape". The ids with a zero byte are built with an explicit
    // length, since a plain literal would end at the zero and send "a" instead of three
    // characters.
    struct Case {
        const char* command;
        Json args;
        std::string expected;
    } cases[] = {
        // Only the final component names the file, inside the audio folder.
        {"db_save_audio_locally",
         {{"transcriptionId", "../../escape"}, {"audioData", Json::array({1})}},
         "ok " + Json((audio() / "escape.pcm").string()).dump()},
        {"db_read_local_audio", {{"transcriptionId", "x\\y:z/escape"}}, "ok [1]"},
        {"db_delete_local_audio", {{"transcriptionId", "/tmp/escape"}}, "ok true"},
        {"db_delete_local_audio", {{"transcriptionId", ".."}}, "err Invalid transcription id"},
        {"db_read_local_audio", {{"transcriptionId", "folder/"}}, "err Invalid transcription id"},
        {"db_save_audio_locally",
         {{"transcriptionId", "empty"}, {"audioData", Json::array()}},
         "ok " + Json((audio() / "empty.pcm").string()).dump()},
        {"db_read_local_audio", {{"transcriptionId", "empty"}}, "ok []"},
        {"db_read_local_audio", {{"transcriptionId", "missing"}}, "err Local audio file not found: missing"},
        {"db_get_local_audio_path", {{"transcriptionId", "missing"}}, "ok null"},
        {"db_delete_local_audio", {{"transcriptionId", "missing"}}, "ok false"},
        {"db_delete_local_audio", {{"transcriptionId", id}}, "ok true"},
        {"db_delete_local_audio", {{"transcriptionId", id}}, "ok false"},
        {"db_save_audio_locally",
         {{"transcriptionId", std::string("a\0b", 3)}, {"audioData", Json::array({1})}},
         "err Invalid transcription id"},
        {"db_read_local_audio",
         {{"transcriptionId", std::string("escape\0", 7)}},
         "err Invalid transcription id"},
        {"db_save_audio_locally",
         {{"transcriptionId", "x"}, {"audioData", Json::array({256})}},
         "err invalid args `audioData` for command `db_save_audio_locally`: invalid value: integer `256`, "
         "expected "
         "u8"},
    };
    // Saving an empty array still creates a file, so reading it answers [] while an id without a
    // file is an error. Deleting is softer: a second delete of the same id answers false, not an
    // error.
    for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args), c.expected) << c.command << " " << c.args;
    std::size_t files = 0;
    // The walk covers the whole data folder, not just audio(), so a recording left in another
    // folder below it would be counted and would fail the parent check. The files for id and
    // "escape" were deleted by the table above.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_data.path())) {
        if (entry.path().extension() == ".pcm") {
            ++files;
            EXPECT_EQ(entry.path().parent_path(), audio());
        }
    }
    EXPECT_EQ(files, 1u) << "empty.pcm alone, in the audio folder";
}

TEST_F(AudioCommandsTest, DeletingTranscriptionsRemovesTheirRecordings) {
    for (const char* id : {"t1", "t2", "t3"}) {
        ASSERT_EQ(save_row(id, "u1", {{"audio_file_path", std::string("local://") + id}}), "ok null");
        ASSERT_EQ(call("db_save_audio_locally", {{"transcriptionId", id}, {"audioData", Json::array({1, 2})}})
                      .substr(0, 2),
                  "ok");
    }
    // This row belongs to u2 and carries no audio_file_path, yet it gets a recording too. It is
    // the control that must survive the clearing of u1's history.
    ASSERT_EQ(save_row("other", "u2"), "ok null");
    ASSERT_EQ(call("db_save_audio_locally", {{"transcriptionId", "other"}, {"audioData", Json::array({1})}})
                  .substr(0, 2),
              "ok");
    // The call with the wrong user has to come first, while t1 still has both its row and its
    // file; after the real delete it would answer false for any user.
    EXPECT_EQ(call("db_delete_transcription", {{"userId", "u2"}, {"id", "t1"}}), "ok false");
    EXPECT_TRUE(std::filesystem::exists(audio() / "t1.pcm")) << "not the other user's row";
    EXPECT_EQ(call("db_delete_transcription", {{"userId", "u1"}, {"id", "t1"}}), "ok true");
    EXPECT_FALSE(std::filesystem::exists(audio() / "t1.pcm"));
    std::filesystem::remove(audio() / "t2.pcm");  // already gone: tolerated
    // The count is of rows, not files: t1 is already gone, so t2 and t3 remain. The missing t2.pcm
    // neither lowers the count nor keeps t3.pcm from being removed.
    EXPECT_EQ(call("db_clear_transcriptions", {{"userId", "u1"}}), "ok 2");
    EXPECT_FALSE(std::filesystem::exists(audio() / "t3.pcm"));
    EXPECT_TRUE(std::filesystem::exists(audio() / "other.pcm"));
}

TEST_F(AudioCommandsTest, ExpiryDeletionAndStorageSize) {
    ASSERT_EQ(save_row("a", "u1"), "ok null");
    ASSERT_EQ(save_row("b", "u1"), "ok null");
    ASSERT_EQ(save_row("c", "u1"), "ok null");
    // The expiry time has an offset: 10:00 at +02:00 is 08:00 UTC, in 2001 and so long past.
    ASSERT_EQ(save_row("iso-past", "u1",
                       {{"audio_file_path", "s/4"}, {"audio_expires_at", "2001-01-01T10:00:00+02:00"}}),
              "ok null");
    ASSERT_EQ(save_row("iso-today-later", "u1", {{"audio_file_path", "s/5"}}), "ok null");
    // Set by SQL because the time must lie just behind the current one. On the same day the "T"
    // form sorts after SQLite's form with a space, so a plain text comparison with datetime('now')
    // would wrongly treat this row as not yet expired.
    exec(
        "UPDATE transcriptions SET audio_expires_at = strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '-2 seconds') "
        "WHERE id = 'iso-today-later'");
    const std::string set = "db_set_audio_expiration";
    // The calls for c build up: the wrong user and a negative retention must leave it alone, then
    // an explicit null is accepted like an absent retentionDays. Zero days is valid too and makes
    // b expire at once.
    struct Case {
        Json args;
        std::string expected;
    } cases[] = {
        {{{"userId", "u1"}, {"id", "a"}, {"audioFilePath", "storage/a"}, {"audioSizeBytes", 100}}, "ok true"},
        {{{"userId", "u1"},
          {"id", "b"},
          {"audioFilePath", "storage/b"},
          {"audioSizeBytes", 50},
          {"retentionDays", 0}},
         "ok true"},
        {{{"userId", "u2"}, {"id", "c"}, {"audioFilePath", "storage/c"}, {"audioSizeBytes", 7}}, "ok false"},
        {{{"userId", "u1"},
          {"id", "c"},
          {"audioFilePath", "storage/c"},
          {"audioSizeBytes", 7},
          {"retentionDays", -1}},
         "err Failed to set audio expiration: retentionDays must not be negative"},
        {{{"userId", "u1"},
          {"id", "c"},
          {"audioFilePath", "storage/c"},
          {"audioSizeBytes", 7},
          {"retentionDays", nullptr}},
         "ok true"},
    };
    for (const auto& c : cases) EXPECT_EQ(call(set, c.args), c.expected) << c.args;
    const Json a = value("db_get_transcription", {{"userId", "u1"}, {"id", "a"}});
    EXPECT_EQ(a["audio_file_path"], "storage/a");
    EXPECT_EQ(a["audio_size_bytes"], 100);
    const std::string expires = a["audio_expires_at"];
    // 19 characters is the length of SQLite's "YYYY-MM-DD HH:MM:SS", without a "T", fraction or
    // zone.
    EXPECT_EQ(expires.size(), 19u);

    // Both time forms are compared as times: b (now) from the next second on, the ISO ones at once.
    exec("UPDATE transcriptions SET audio_expires_at = datetime('now', '-1 seconds') WHERE id = 'b'");
    // The space after each id works as a terminator, so a search for "a " cannot match the letter
    // inside "iso-past".
    auto expired = [&](const Json& args) {
        std::string ids;
        for (const auto& e : value("db_get_expired_audio", args)) ids += e["id"].get<std::string>() + " ";
        return ids;
    };
    const std::string listed = expired({{"userId", "u1"}});
    for (const char* id : {"b ", "iso-past ", "iso-today-later "})
        EXPECT_NE(listed.find(id), std::string::npos) << listed;
    // No retentionDays was given for a, and the default puts its expiry in the future.
    EXPECT_EQ(listed.find("a "), std::string::npos);
    // A limit of 0 means no rows, not "no limit". A negative one never reaches the query, because
    // the argument is decoded as an unsigned number.
    EXPECT_EQ(expired({{"userId", "u1"}, {"limit", 0}}), "");
    EXPECT_EQ(call("db_get_expired_audio", {{"userId", "u1"}, {"limit", -1}}),
              "err invalid args `limit` for command `db_get_expired_audio`: invalid value: integer `-1`, "
              "expected u32");

    // 100 for a, 50 for b and 7 for c make 157. The two "iso-" rows have a path but no size and
    // add nothing.
    EXPECT_EQ(call("db_get_audio_storage_size", {{"userId", "u1"}}), "ok 157");
    EXPECT_EQ(call("db_mark_audio_deleted", {{"userId", "u1"}, {"id", "b"}}), "ok true");
    EXPECT_EQ(call("db_mark_audio_deleted", {{"userId", "u2"}, {"id", "a"}}), "ok false");
    const Json b = value("db_get_transcription", {{"userId", "u1"}, {"id", "b"}});
    // Marking clears the path and stamps the time but keeps the size in the row. The total must
    // therefore leave out deleted audio itself: 157 - 50 = 107.
    EXPECT_EQ(b["audio_file_path"], nullptr);
    EXPECT_EQ(b["audio_size_bytes"], 50);
    EXPECT_EQ(b["audio_deleted_at"].get<std::string>().size(), 19u);
    EXPECT_EQ(expired({{"userId", "u1"}}).find("b "), std::string::npos);
    EXPECT_EQ(call("db_get_audio_storage_size", {{"userId", "u1"}}), "ok 107");
    // A user without rows gets 0, where a bare SQL SUM over no rows would give NULL.
    EXPECT_EQ(call("db_get_audio_storage_size", {{"userId", "nobody"}}), "ok 0");
}

}  // namespace
}  // namespace voxlane::db::testing
