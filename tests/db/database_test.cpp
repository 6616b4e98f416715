/*
 * Exercises opening the database and sharing its one connection, on real files in temporary
 * folders. The start-up tests run init_database_in on an empty folder, on an existing file, on a
 * file with an older schema and on unusable paths, then inspect the result through sqlite_master,
 * the stores and the captured log. The later tests use DbState, which hands out the connection
 * under a lock, and cover that lock when poisoned, released, used beside another process and
 * closed while in use.
 */
#include "db/database.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "db/db_fixture.h"
#include "db/settings_store.h"
#include "db/transcription_search.h"
#include "db/transcription_store.h"
#include "framework/log.h"
#include "tools/child_process.h"

namespace voxlane::db::testing {
namespace {

// Captures what the database's logger writes.
class LogCapture {
  public:
    // Adds a sink to the shared "db" logger, so create the capture before the call whose messages
    // are wanted. The sink list is not guarded by spdlog: make and destroy a capture only while no
    // other thread logs through this logger.
    LogCapture() : m_sink(std::make_shared<spdlog::sinks::ostream_sink_mt>(m_stream)) {
        // Level and message only, without the time, so tests can match text such as "info Deleted
        // orphan data".
        m_sink->set_pattern("%l %v");
        log::module("db")->sinks().push_back(m_sink);
    }
    // The sink refers to the stream in this object. Left in the logger, it would write to a
    // destroyed stream at the next message.
    ~LogCapture() { std::erase(log::module("db")->sinks(), m_sink); }
    [[nodiscard]] std::string text() const { return m_stream.str(); }

  private:
    // Declared before the sink, which is built on it and must be destroyed first.
    std::ostringstream m_stream;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> m_sink;
};

// Gives the whole schema as sorted text, so two states of a file can be compared as strings. It
// opens its own connection and leaves out the full-text index's internal tables.
std::string schema_of(const std::filesystem::path& file) {
    auto connection = open_connection(file.string());
    EXPECT_TRUE(connection.has_value());
    // COALESCE matters because SQLite stores no SQL for the indexes it makes itself, and joining
    // text with NULL would make the whole row NULL.
    auto statement =
        Statement::prepare(connection->get(),
                           "SELECT type || ' ' || name || ': ' || COALESCE(sql, '') FROM sqlite_master "
                           "WHERE name NOT LIKE 'transcriptions_fts_%' ORDER BY type, name");
    std::string schema;
    while (statement->step().value_or(false)) schema += statement->text(0).value_or("?") + "\n";
    return schema;
}

// Joins the first column of the rows with commas in the order the query gives them; a NULL appears
// as "?".
std::string names_of(sqlite3* connection, const std::string& sql) {
    auto statement = Statement::prepare(connection, sql);
    EXPECT_TRUE(statement.has_value());
    std::string names;
    // A failed step ends the loop just as the last row does, so an error shows up as a list that
    // is too short.
    while (statement->step().value_or(false))
        names += (names.empty() ? "" : ",") + statement->text(0).value_or("?");
    return names;
}

TEST(DatabaseStart, FirstStartCreatesFolderFileAndTheWholeSchema) {
    TempFolder root;
    // Two levels that do not exist yet, so start-up has to create the parent folder as well.
    const auto folder = root.path() / "nested" / "com.voxlane.desktop";
    LogCapture log;
    auto connection = init_database_in(folder);
    ASSERT_TRUE(connection.has_value()) << connection.error();
    EXPECT_TRUE(std::filesystem::exists(folder / "voxlane.db"));

    sqlite3* db = connection->get();
    EXPECT_EQ(names_of(db,
                       "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                       "'transcriptions_fts_%' ORDER BY name"),
              "local_settings,notes,transcription_days,transcription_totals,transcriptions,transcriptions_fts");
    // Each of the three groups has a trigger for insert, delete and update, which keep the day
    // counts, the totals and the search index in step with the transcriptions.
    EXPECT_EQ(names_of(db, "SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name"),
              "transcription_days_ad,transcription_days_ai,transcription_days_au,transcription_totals_ad,"
              "transcription_totals_ai,transcription_totals_au,transcriptions_ad,transcriptions_ai,"
              "transcriptions_au");
    EXPECT_EQ(
        names_of(db,
                 "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%' ORDER BY name"),
        "idx_notes_created,idx_notes_user_id,"
        "idx_transcriptions_app_name,idx_transcriptions_audio_expires,idx_transcriptions_created,"
        "idx_transcriptions_detected_app_name,idx_transcriptions_timestamp,idx_transcriptions_user_id,"
        "idx_transcriptions_user_timestamp");
    EXPECT_EQ(names_of(db, "SELECT name FROM pragma_table_info('transcriptions')"),
              "id,raw_text,formatted_text,edited_text,timestamp,duration_seconds,language,app_context,"
              "insertion_method,pasted_at,paste_count,audio_file_path,audio_size_bytes,audio_expires_at,"
              "audio_deleted_at,created_at,synced_at,status,user_id,changed_at");
    EXPECT_EQ(
        names_of(db, "SELECT name FROM pragma_table_info('notes')"),
        "id,content,content_preview,duration_seconds,created_at,modified_at,synced_at,is_deleted,user_id");
    EXPECT_EQ(names_of(db, "SELECT name FROM pragma_table_info('local_settings')"), "key,value,updated_at");
    // Compares the stored text of the statement, because the WHERE part makes this a partial index
    // and the name alone would not show that it is there.
    EXPECT_EQ(names_of(db, "SELECT sql FROM sqlite_master WHERE name = 'idx_transcriptions_audio_expires'"),
              "CREATE INDEX idx_transcriptions_audio_expires ON transcriptions(audio_expires_at) "
              "WHERE audio_deleted_at IS NULL AND audio_file_path IS NOT NULL");
    // With nothing to delete, start-up writes no message about orphans, not even one with zero
    // counts.
    EXPECT_EQ(log.text().find("orphan"), std::string::npos);
}

TEST(DatabaseStart, SecondStartLeavesTheSchemaUnchanged) {
    TempFolder root;
    // The returned connection is a temporary and closes at the end of the statement, so the file
    // is at rest when its schema is read.
    ASSERT_TRUE(init_database_in(root.path()).has_value());
    const std::string first = schema_of(root.path() / "voxlane.db");
    ASSERT_TRUE(init_database_in(root.path()).has_value());
    EXPECT_EQ(schema_of(root.path() / "voxlane.db"), first);
}

TEST(DatabaseStart, OlderFileGainsItsColumnsKeepsItsRowsAndGetsThemIndexed) {
    TempFolder root;
    {
        // Opened without the start-up steps, so the file holds only what is created here. The
        // block closes this connection before start-up opens the file.
        auto old = open_connection((root.path() / "voxlane.db").string());
        ASSERT_TRUE(old.has_value());
        // These tables lack columns such as edited_text, status, paste_count and changed_at, and
        // notes has no user_id. There are no triggers or search index either, so the row goes in
        // without being indexed.
        ASSERT_TRUE(
            execute(old->get(),
                    "CREATE TABLE transcriptions (id TEXT PRIMARY KEY, raw_text TEXT NOT NULL, "
                    "formatted_text TEXT NOT NULL, timestamp TEXT NOT NULL, duration_seconds REAL, "
                    "language TEXT, app_context TEXT, audio_file_path TEXT, audio_expires_at TEXT, "
                    "created_at TEXT DEFAULT (datetime('now')), user_id TEXT NOT NULL DEFAULT '');"
                    "INSERT INTO transcriptions (id, raw_text, formatted_text, timestamp, user_id) VALUES "
                    "('t1', 'old words here', 'Old words here.', '2024-01-01T10:00:00Z', 'u1');"
                    "CREATE TABLE notes (id TEXT PRIMARY KEY, content TEXT NOT NULL, content_preview TEXT "
                    "NOT NULL, duration_seconds REAL, created_at TEXT NOT NULL DEFAULT (datetime('now')), "
                    "modified_at TEXT NOT NULL DEFAULT (datetime('now')), synced_at TEXT, "
                    "is_deleted INTEGER NOT NULL DEFAULT 0);"
                    "INSERT INTO notes (id, content, content_preview) VALUES ('n1', 'a note', 'a note');")
                .has_value());
    }
    LogCapture log;
    auto connection = init_database_in(root.path());
    ASSERT_TRUE(connection.has_value()) << connection.error();
    // The state takes over the connection, and the stores reach it through the state from here on.
    DbState state(std::move(*connection));

    auto row = get_transcription(state, "u1", "t1");
    // Two layers: the outer one says whether the query worked, the inner one whether the row
    // exists.
    ASSERT_TRUE(row.has_value() && row->has_value()) << (row ? "" : row.error());
    EXPECT_EQ((*row)->raw_text, "old words here");
    // The added paste_count starts at 0, while the other added columns checked here are NULL in
    // old rows.
    EXPECT_EQ((*row)->paste_count, 0);
    EXPECT_EQ((*row)->status, std::nullopt);
    EXPECT_EQ((*row)->synced_at, std::nullopt);
    // The added change time leaves the old row marked as never sent, and nothing else.
    auto to_sync = get_transcriptions_to_sync(state, "u1", 100, 0);
    ASSERT_TRUE(to_sync.has_value()) << to_sync.error();
    EXPECT_EQ(to_sync->size(), 1u);

    // The note predates owners: it gains an empty user_id and start-up removes it.
    EXPECT_NE(log.text().find("Deleted orphan data: 0 transcriptions, 1 notes"), std::string::npos)
        << log.text();

    // The old row is in the index: found by its words, and removable without corrupting the index.
    auto found = search_transcriptions(state, "u1", "old words", 50);
    ASSERT_TRUE(found.has_value()) << found.error();
    ASSERT_EQ(found->size(), 1u);
    // Both calls change a row that was there before the index. They fire the triggers that replace
    // and remove its entry, which works only if start-up has indexed the old text.
    ASSERT_TRUE(update_transcription_text(state, "u1", "t1", "edited now").value_or(false));
    ASSERT_TRUE(delete_transcription(state, "u1", "t1").value_or(false));
    // Taken only now, because the store calls above take the same lock themselves.
    auto lock = state.lock();
    ASSERT_TRUE(lock.has_value());
    // A command to the full-text index, written as an insert into the column named after the
    // table. It fails if the index is inconsistent.
    auto check = execute(lock->connection(),
                         "INSERT INTO transcriptions_fts(transcriptions_fts) VALUES('integrity-check')");
    EXPECT_TRUE(check.has_value()) << check.error();
}

TEST(DatabaseStart, OwnerlessRowsAreDeletedWithTheirIndexEntriesAndCounted) {
    TempFolder root;
    {
        // The first start only creates the schema. The ownerless rows are inserted by direct SQL
        // and the connection is closed, so that the second start finds them.
        auto connection = init_database_in(root.path());
        ASSERT_TRUE(connection.has_value());
        ASSERT_TRUE(
            execute(connection->get(),
                    "INSERT INTO transcriptions (id, user_id, raw_text, formatted_text, timestamp) VALUES "
                    "('a', '', 'orphan text', 'orphan text', 't'), ('b', 'u1', 'kept', 'kept', 't'),"
                    "('c', '', 'orphan two', 'orphan two', 't');"
                    "INSERT INTO notes (id, user_id, content, content_preview) VALUES ('n', '', 'x', 'x');")
                .has_value());
    }
    LogCapture log;
    auto connection = init_database_in(root.path());
    ASSERT_TRUE(connection.has_value());
    // The index is not mentioned in the message; the integrity check below shows that the deleted
    // rows' entries went with them.
    EXPECT_NE(log.text().find("info Deleted orphan data: 2 transcriptions, 1 notes"), std::string::npos)
        << log.text();
    EXPECT_EQ(names_of(connection->get(), "SELECT id FROM transcriptions ORDER BY id"), "b");
    // Cast to text because the helper reads columns as text.
    EXPECT_EQ(names_of(connection->get(), "SELECT CAST(count(*) AS TEXT) FROM notes"), "0");
    EXPECT_TRUE(execute(connection->get(),
                        "INSERT INTO transcriptions_fts(transcriptions_fts) VALUES('integrity-check')")
                    .has_value());
}

TEST(DatabaseStart, UnusableDataFolderIsFatalWithTheStepsText) {
    TempFolder root;
    // A regular file where a folder is needed. Used as the data folder itself, it fails when the
    // database is opened; used as a parent, it fails earlier, when the folder is created. The
    // prefix tells the two steps apart.
    std::ofstream(root.path() / "file") << "x";
    struct Case {
        std::filesystem::path folder;
        std::string prefix;
    } cases[] = {
        {root.path() / "file", "Failed to open database: "},
        {root.path() / "file" / "child", "Failed to create app data directory: "},
    };
    for (const auto& c : cases) {
        auto connection = init_database_in(c.folder);
        ASSERT_FALSE(connection.has_value()) << c.folder;
        EXPECT_TRUE(connection.error().starts_with(c.prefix)) << connection.error();
        EXPECT_GT(connection.error().size(), c.prefix.size()) << "the cause is given";
    }
}

TEST(DatabaseStart, DataFolderThatCannotBeResolvedIsReported) {
    const char* home = std::getenv("HOME");
    // Copied, because changing the environment may invalidate the pointer getenv returned.
    // Afterwards the pointer is only tested for null, to tell an unset variable from an empty one.
    const std::string saved_home = home ? home : "";
    const char* data = std::getenv("XDG_DATA_HOME");
    const std::string saved_data = data ? data : "";
    unsetenv("HOME");
    unsetenv("XDG_DATA_HOME");
    auto folder = app_data_folder();
    // Restored before the assertions: a failing one returns at once and would leave the rest of
    // the program without these variables.
    if (home) setenv("HOME", saved_home.c_str(), 1);
    if (data) setenv("XDG_DATA_HOME", saved_data.c_str(), 1);
    ASSERT_FALSE(folder.has_value());
    EXPECT_TRUE(folder.error().starts_with("Failed to get app data directory: ")) << folder.error();
}

TEST(DatabaseStart, DataFolderIsTheApplicationsFolder) {
    TempFolder root;
    const char* data = std::getenv("XDG_DATA_HOME");
    const std::string saved = data ? data : "";
    // Points the lookup at a temporary folder. The variable is read during the call, so it can be
    // put back right after it.
    setenv("XDG_DATA_HOME", root.path().c_str(), 1);
    auto folder = app_data_folder();
    if (data)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    ASSERT_TRUE(folder.has_value()) << folder.error();
    EXPECT_EQ(*folder, root.path() / "com.voxlane.desktop");
}

class DbStateTest : public DbTest {};

TEST_F(DbStateTest, PoisonedLockFailsEveryLaterOperationWithTheLocksText) {
    poison();
    auto lock = state().lock();
    ASSERT_FALSE(lock.has_value());
    // The lock gives the bare reason; store operations put their own prefix before it, as the next
    // check shows.
    EXPECT_EQ(lock.error(), "poisoned lock: another task failed inside");
    EXPECT_EQ(get_setting(state(), "k").error(),
              "Failed to acquire database lock: poisoned lock: another task failed inside");
}

TEST_F(DbStateTest, LockIsReleasedAfterAnOperation) {
    ASSERT_TRUE(set_setting(state(), "k", "v").has_value());
    // Taking the lock again from the same thread shows that set_setting did not keep it after
    // returning.
    auto lock = state().lock();
    EXPECT_TRUE(lock.has_value());
}

TEST_F(DbStateTest, AnotherProgramReadingThroughoutASaveDoesNotCostTheRow) {
    // A backup tool or a user's query in the sqlite3 shell: a read transaction open the whole time.
    voxlane::testing::ChildProcess reader({"sqlite3", db_path().string()});
    // BEGIN alone takes no snapshot in SQLite; the first read does. The SELECT is therefore needed
    // to hold a read transaction open during the save.
    reader.write_line("BEGIN; SELECT count(*) FROM transcriptions;");
    // Waiting for the count also fixes the order: the save cannot start before the reader's
    // snapshot exists.
    ASSERT_EQ(reader.read_line(std::chrono::seconds(20)), "0") << "the reader did not start its transaction";

    Transcription row;
    row.id = "kept";
    row.user_id = "u1";
    row.raw_text = row.formatted_text = "saved while another program reads";
    row.timestamp = "2026-02-02T12:00:00.000Z";
    // An open reader blocks a commit in SQLite's rollback-journal mode but not in write-ahead
    // mode, so this save depends on the mode the connection was opened with.
    ASSERT_TRUE(save_transcription_to_db(&state(), row).has_value()) << "the reader cost the row";
    ASSERT_TRUE(get_transcription(state(), "u1", "kept").value().has_value());

    // The reader still sees the history as it was when its transaction began.
    reader.write_line("SELECT count(*) FROM transcriptions; COMMIT;");
    // Still 0 although the row is committed, which proves that the transaction was open throughout
    // the save. The COMMIT then ends it.
    EXPECT_EQ(reader.read_line(std::chrono::seconds(20)), "0");
}

TEST_F(DbStateTest, AnAbruptCloseWaitsForTheOperationInProgressOnlyUpToItsBound) {
    // An operation that does not end while the process is ending (its holder waits on what the
    // ending holds up).
    std::promise<void> holding, release;
    // The lock lives until the lambda returns, so the thread holds it from the first signal until
    // it is released.
    std::thread holder([&] {
        auto lock = state().lock();
        holding.set_value();
        release.get_future().wait();
    });
    // Without this wait, the close could take the lock before the thread does and succeed.
    holding.get_future().wait();
    // Gives up after 200 ms and reports that the connection was not closed. It is an expectation,
    // not an assertion, because returning here would destroy a thread that has not been joined and
    // end the program.
    EXPECT_FALSE(state().close(std::chrono::milliseconds(200))) << "the close claims a connection in use";
    release.set_value();
    // After the join the lock is certainly free, so the second close has nothing to wait for and
    // must succeed.
    holder.join();
    EXPECT_TRUE(state().close(std::chrono::seconds(20)));
    auto lock = state().lock();
    ASSERT_FALSE(lock.has_value());
    // A closed state refuses the lock with its own text, so later operations get an error rather
    // than a dead connection.
    EXPECT_EQ(lock.error(), k_closed_text);
}

}  // namespace
}  // namespace voxlane::db::testing
