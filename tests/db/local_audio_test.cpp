// The five operations the recording storage calls directly.
#include "db/local_audio.h"

#include <gtest/gtest.h>

#include <fstream>

#include "db/db_fixture.h"
#include "db/transcription_store.h"

namespace voxlane::db::testing {
namespace {

class LocalAudioTest : public DbTest {
  protected:
    // The id and user are quoted here, but path, created and duration are pasted in as SQL
    // expressions. Callers can therefore pass NULL or a datetime() call, and must put their own
    // quotes around a plain string.
    void row(const std::string& id, const std::string& user, const std::string& path,
             const std::string& created, const std::string& duration = "NULL") {
        exec(
            "INSERT INTO transcriptions (id, user_id, raw_text, formatted_text, timestamp, audio_file_path, "
            "created_at, duration_seconds) VALUES ('" +
            id + "', '" + user + "', 't', 't', 't', " + path + ", " + created + ", " + duration + ")");
    }
};

TEST_F(LocalAudioTest, AudioFolderIsCreatedOnceAndFilesLieInIt) {
    const auto data = m_folder.path() / "data";
    auto dir = audio_dir_in(data);
    ASSERT_TRUE(dir.has_value()) << dir.error();
    EXPECT_EQ(*dir, data / "audio");
    EXPECT_TRUE(std::filesystem::is_directory(*dir));
    auto path = write_local_audio_in(*dir, "rec-1", {1, 2, 3});
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_EQ(*path, *dir / "rec-1.pcm");
    EXPECT_EQ(std::filesystem::file_size(*path), 3u);
    // Only the final component names the file: the recording lies directly in the folder, whatever
    // the id holds, and is found and deleted under the same id.
    const std::pair<std::string, std::string> named[] = {
        {"../../rec-2", "rec-2.pcm"}, {"a/b\\c:rec-3", "rec-3.pcm"}, {"x\\rec-4", "rec-4.pcm"},
        {"c:rec-5", "rec-5.pcm"},     {"/tmp/rec-6", "rec-6.pcm"},
    };
    for (const auto& [id, file] : named) {
        SCOPED_TRACE(id);
        auto written = write_local_audio_in(*dir, id, {7});
        ASSERT_TRUE(written.has_value()) << written.error();
        EXPECT_EQ(*written, *dir / file);
        EXPECT_EQ(read_local_audio(*dir, id).value(), std::vector<std::uint8_t>{7});
    }
    // Ids that differ only before their last separator share one file.
    ASSERT_TRUE(write_local_audio_in(*dir, "other/rec-2", {8}).has_value());
    // Both ids end in rec-2, so the 8 written under "other/rec-2" has replaced the 7 written under
    // this id in the loop above.
    EXPECT_EQ(read_local_audio(*dir, "../../rec-2").value(), std::vector<std::uint8_t>{8});
    // Each deletion must report true, meaning that a file was there. Afterwards rec-1.pcm alone is
    // left, which the file count below relies on.
    for (const auto& [id, file] : named) EXPECT_TRUE(delete_local_audio(*dir, id).value()) << id;

    // An id whose final component names no file writes nothing, anywhere.
    const std::string refused_ids[] = {"rec-3/", "..", ".", "a/..", "b:.", "", std::string("rec-6\0.wav", 10)};
    // "rec-3/" ends in a separator and so has an empty last component, while "a/.." and "b:." end
    // in a dot name. The explicit length 10 keeps the bytes after the embedded NUL; without it the
    // string would stop at "rec-6" and be a valid id.
    for (const std::string& id : refused_ids) {
        SCOPED_TRACE(id);
        auto refused = write_local_audio_in(*dir, id, {1});
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), "Invalid transcription id");
        EXPECT_EQ(read_local_audio(*dir, id).error(), "Invalid transcription id");
        EXPECT_EQ(delete_local_audio(*dir, id).error(), "Invalid transcription id");
    }
    std::size_t files = 0;
    // The walk starts at data rather than at the audio folder, so a file that a refused id had
    // placed one level higher would be counted too.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
    EXPECT_EQ(audio_dir_in(data).value(), *dir) << "an existing folder is used as it is";

    // A regular file stands where a parent folder is needed, so creating the folder fails whatever
    // rights the test runs with. A folder without write permission would not stop root.
    std::ofstream(m_folder.path() / "blocker") << "x";
    auto blocked = audio_dir_in(m_folder.path() / "blocker" / "data");
    ASSERT_FALSE(blocked.has_value());
    EXPECT_TRUE(blocked.error().starts_with("Failed to create audio directory: ")) << blocked.error();
    // Writing does not create a missing folder; that is left to audio_dir_in, which has to come
    // first.
    auto unwritable = write_local_audio_in(m_folder.path() / "no-such-folder", "x", {1});
    ASSERT_FALSE(unwritable.has_value());
    EXPECT_TRUE(unwritable.error().starts_with("Failed to write audio file: ")) << unwritable.error();
}

TEST_F(LocalAudioTest, MetadataUpdateAndDeletionMarkTheUsersRowOnly) {
    row("t", "u1", "'local://t'", "datetime('now')");
    // A row of another user is reported as false, not as an error, just like an update that
    // matched nothing. The same holds for the deletion below.
    EXPECT_EQ(update_audio_metadata(state(), "u2", "t", "s/t", 10, "2030-01-01T00:00:00Z").value(), false);
    EXPECT_EQ(update_audio_metadata(state(), "u1", "t", "s/t", 10, std::nullopt).value(), true);
    auto t = get_transcription(state(), "u1", "t").value().value();
    EXPECT_EQ(t.audio_file_path, "s/t");
    EXPECT_EQ(t.audio_size_bytes, 10);
    EXPECT_EQ(t.audio_expires_at, std::nullopt);
    EXPECT_EQ(mark_audio_deleted(state(), "u2", "t").value(), false);
    EXPECT_EQ(mark_audio_deleted(state(), "u1", "t").value(), true);
    t = get_transcription(state(), "u1", "t").value().value();
    // Marking the audio as deleted clears the path and sets the deletion time, while the row
    // itself stays and can still be read.
    EXPECT_EQ(t.audio_file_path, std::nullopt);
    EXPECT_TRUE(t.audio_deleted_at.has_value());
    // This comes last because the calls above need a working lock. A poisoned one must come back
    // as an error value, distinct from the false that means no row matched.
    poison();
    EXPECT_EQ(mark_audio_deleted(state(), "u1", "t").error(),
              "Failed to acquire database lock: poisoned lock: another task failed inside");
}

TEST_F(LocalAudioTest, LocalRowsForTheRetryQueue) {
    row("old", "u1", "'local://old'", "datetime('now', '-60 seconds')", "2.5");
    row("older", "u1", "'local:///home/x/audio/older.pcm'", "datetime('now', '-600 seconds')");
    // At 120 seconds this row is past the age limit and is returned, so its ISO form has to be
    // understood as a time when the age is tested.
    row("iso", "u1", "'local://iso'", "strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '-120 seconds')", "1");
    row("fresh", "u1", "'local://fresh'", "datetime('now', '-5 seconds')", "1");
    row("uploaded", "u1", "'storage/x'", "datetime('now', '-600 seconds')", "1");
    row("no-created", "u1", "'local://n'", "NULL", "1");
    row("other", "u2", "'local://o'", "datetime('now', '-600 seconds')", "1");
    row("deleted", "u1", "'local://d'", "datetime('now', '-600 seconds')", "1");
    exec("UPDATE transcriptions SET audio_deleted_at = datetime('now') WHERE id = 'deleted'");
    // 1e300 seconds cannot be expressed as 64-bit milliseconds, so the expected duration is the
    // largest 64-bit value instead of a wrapped number.
    row("huge", "u1", "'local://h'", "datetime('now', '-300 seconds')", "1e300");

    // The arguments after the user are the least age in seconds and the largest number of rows.
    // With 30, the row of 60 seconds passes and the one of 5 does not.
    auto rows = get_local_audio_rows(state(), "u1", 30, 20);
    ASSERT_TRUE(rows.has_value()) << rows.error();
    std::string got;
    // A missing duration must stay apart from zero, so it is written as "none"; 2.5 seconds come
    // out as 2500.
    for (const auto& r : *rows)
        got += r.id + "=" + (r.duration_ms ? std::to_string(*r.duration_ms) : "none") + " ";
    // Ordered by created_at as text: the ISO form ("T") sorts after the database form of the same day.
    EXPECT_EQ(got, "older=none huge=9223372036854775807 old=2500 iso=1000 ");
    EXPECT_EQ(get_local_audio_rows(state(), "u1", 30, 1).value().size(), 1u);
}

}  // namespace
}  // namespace voxlane::db::testing
