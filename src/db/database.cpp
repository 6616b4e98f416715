#include "db/database.h"

#include <fmt/format.h>

#include "db/db_log.h"
#include "db/history_totals.h"
#include "db/note_store.h"
#include "db/private_files.h"
#include "db/settings_store.h"
#include "db/transcription_search.h"
#include "db/transcription_store.h"
#include "platform/known_folders.h"

namespace voxlane::db {

namespace {

std::expected<void, std::string> step(std::expected<void, std::string> result, std::string_view failure) {
    if (result) return {};
    return std::unexpected(fmt::format("{}: {}", failure, result.error()));
}

// The journal mode a "PRAGMA journal_mode" statement answers.
std::expected<std::string, std::string> read_journal_mode(sqlite3* db, const char* sql) {
    auto statement = Statement::prepare(db, sql);
    if (!statement) return std::unexpected(statement.error());
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::unexpected(std::string("no answer"));
    return statement->text(0);
}

}  // namespace

std::expected<std::filesystem::path, std::string> app_data_folder() {
    auto folder = platform::app_data_dir(k_app_identifier);
    if (!folder) return std::unexpected(fmt::format("Failed to get app data directory: {}", folder.error()));
    return folder;
}

std::expected<Connection, std::string> init_database(framework::App& app) {
    (void)app;
    auto folder = app_data_folder();
    if (!folder) return std::unexpected(folder.error());
    return init_database_in(*folder);
}

std::expected<Connection, std::string> init_database_in(const std::filesystem::path& folder) {
    if (auto made = make_private_folder(folder); !made)
        return std::unexpected(fmt::format("Failed to create app data directory: {}", made.error()));
    // Files an older build left readable by others are tightened before anything more is written.
    (void)tighten_data_folder(folder);
    const auto path = folder / k_database_file;
    if (auto created = create_private_file(path); !created)
        return std::unexpected(
            fmt::format("Failed to open database: {}: {}", created.error(), path.string()));
    auto opened = open_connection(path.string());
    if (!opened) return std::unexpected(fmt::format("Failed to open database: {}", opened.error()));
    Connection connection = std::move(*opened);
    sqlite3* db = connection.get();

    if (auto r = step(execute(db, "PRAGMA foreign_keys = ON"), "Failed to enable foreign keys"); !r) {
        return std::unexpected(r.error());
    }
    // A save replaces rows in place, but any REPLACE on the table must still remove the old row's
    // full-text entry; SQLite runs the delete trigger for a replaced row only with this switch on.
    (void)execute(db, "PRAGMA recursive_triggers = ON");
    // Reads map the file instead of copying each page through SQLite's small page cache: a search or a
    // history page touches hundreds of pages of a large history. Only the touched pages are resident, and
    // the kernel can drop them again; where mapping is unavailable SQLite reads as before.
    (void)execute(db, "PRAGMA mmap_size = 268435456");
    // Write-ahead logging: another program reading the file (a backup, a user's query in the sqlite3
    // shell) no longer holds a save up, which with the rollback journal waited for every reader to end.
    // The mode stays in the file. Switching needs the file to itself for a moment; when another program
    // holds it, this run keeps the rollback journal and the next start tries again.
    if (auto wal = read_journal_mode(db, "PRAGMA journal_mode = WAL"); !wal || *wal != "wal")
        db_log()->warn("Write-ahead logging unavailable, keeping the journal mode: {}",
                       wal ? *wal : wal.error());

    // One transaction for the whole schema: a new file is written once instead of once a statement (each
    // a sync to the disk), and a start that is cut short leaves no half-made schema behind.
    if (auto r = step(execute(db, "BEGIN IMMEDIATE"), "Failed to begin the schema"); !r)
        return std::unexpected(r.error());
    auto schema = [&]() -> std::expected<void, std::string> {
        auto r = step(create_transcriptions_table(db), "Failed to create transcriptions table");
        if (!r) return r;
        add_transcription_columns(db);
        if (r = step(create_local_settings_table(db), "Failed to create local_settings table"); !r) return r;
        if (r = step(create_notes_table(db), "Failed to create notes table"); !r) return r;
        if (r = step(create_notes_created_index(db), "Failed to create notes index"); !r) return r;
        add_notes_user_id_column(db);
        if (r = step(create_transcriptions_user_index(db), "Failed to create transcriptions user_id index");
            !r) {
            return r;
        }
        if (r = step(create_notes_user_index(db), "Failed to create notes user_id index"); !r) return r;
        const auto orphan_transcriptions = delete_ownerless_transcriptions(db);
        const auto orphan_notes = delete_ownerless_notes(db);
        if (orphan_transcriptions > 0 || orphan_notes > 0) {
            db_log()->info("Deleted orphan data: {} transcriptions, {} notes", orphan_transcriptions,
                           orphan_notes);
        }
        if (r = step(create_transcriptions_timestamp_index(db), "Failed to create timestamp index"); !r)
            return r;
        if (r = step(create_transcriptions_audio_expires_index(db), "Failed to create audio expires index");
            !r) {
            return r;
        }
        if (r = step(create_transcriptions_created_index(db), "Failed to create created_at index"); !r)
            return r;
        if (r = step(create_transcriptions_fts(db), "Failed to create FTS5 table"); !r) return r;
        if (r = step(create_fts_insert_trigger(db), "Failed to create FTS insert trigger"); !r) return r;
        if (r = step(create_fts_delete_trigger(db), "Failed to create FTS delete trigger"); !r) return r;
        if (r = step(create_fts_update_trigger(db), "Failed to create FTS update trigger"); !r) return r;
        // Additions for speed only: they change no result, and a file of an earlier version gains them here.
        if (r = step(create_transcriptions_user_timestamp_index(db), "Failed to create user timestamp index");
            !r) {
            return r;
        }
        if (r = step(create_search_indexes(db), "Failed to create search indexes"); !r) return r;
        return step(create_history_totals(db), "Failed to create history totals");
    }();
    if (schema) schema = step(execute(db, "COMMIT"), "Failed to commit the schema");
    if (!schema) {
        (void)execute(db, "ROLLBACK");
        return std::unexpected(schema.error());
    }
    return connection;
}

std::expected<std::string, std::string> probe_database(DbState& state) {
    auto lock = acquire(state);
    if (!lock) return std::unexpected(lock.error());
    auto statement = Statement::prepare(lock->connection(), "SELECT 1");
    if (!statement) return std::unexpected(fmt::format("Database connection failed: {}", statement.error()));
    auto row = statement->step();
    if (!row) return std::unexpected(fmt::format("Database connection failed: {}", row.error()));
    return std::string("Database initialized successfully");
}

}  // namespace voxlane::db
