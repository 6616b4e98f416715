#include "db/transcription_store.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "db/db_log.h"
#include "db/row_list.h"
#include "framework/app.h"
#include "framework/process_flags.h"

namespace voxlane::db {

namespace {

constexpr const char* k_create_transcriptions =
    "CREATE TABLE IF NOT EXISTS transcriptions (\n"
    "    id TEXT PRIMARY KEY,\n"
    "    raw_text TEXT NOT NULL,\n"
    "    formatted_text TEXT NOT NULL,\n"
    "    edited_text TEXT,\n"
    "    timestamp TEXT NOT NULL,\n"
    "    duration_seconds REAL,\n"
    "    language TEXT,\n"
    "    app_context TEXT,\n"
    "    insertion_method TEXT,\n"
    "    pasted_at TEXT,\n"
    "    paste_count INTEGER DEFAULT 0,\n"
    "    audio_file_path TEXT,\n"
    "    audio_size_bytes INTEGER,\n"
    "    audio_expires_at TEXT,\n"
    "    audio_deleted_at TEXT,\n"
    "    created_at TEXT DEFAULT (datetime('now')),\n"
    "    synced_at TEXT\n"
    ")";

// Columns that files of earlier versions may lack, in the order they were introduced.
constexpr const char* k_late_columns[][2] = {
    {"edited_text", "TEXT"},         {"insertion_method", "TEXT"},
    {"pasted_at", "TEXT"},           {"paste_count", "INTEGER DEFAULT 0"},
    {"audio_size_bytes", "INTEGER"}, {"audio_deleted_at", "TEXT"},
    {"synced_at", "TEXT"},           {"status", "TEXT"},
};
constexpr const char* k_add_user_id =
    "ALTER TABLE transcriptions ADD COLUMN user_id TEXT NOT NULL DEFAULT ''";
// When the row last changed here (local time of the change, to the millisecond); with synced_at it makes
// the row's sync mark. Added at start like the columns above; files of earlier versions gain it.
constexpr const char* k_add_changed_at = "ALTER TABLE transcriptions ADD COLUMN changed_at TEXT";
constexpr const char* k_user_index =
    "CREATE INDEX IF NOT EXISTS idx_transcriptions_user_id ON transcriptions(user_id)";
constexpr const char* k_delete_ownerless = "DELETE FROM transcriptions WHERE user_id = '' OR user_id IS NULL";
constexpr const char* k_timestamp_index =
    "CREATE INDEX IF NOT EXISTS idx_transcriptions_timestamp ON transcriptions(timestamp DESC)";
constexpr const char* k_audio_expires_index =
    "CREATE INDEX IF NOT EXISTS idx_transcriptions_audio_expires ON transcriptions(audio_expires_at) "
    "WHERE audio_deleted_at IS NULL AND audio_file_path IS NOT NULL";
// The user's rows newest first: the history pages and the date-range and unsynced lists walk it in order
// and stop at their limit instead of sorting every row of the user.
constexpr const char* k_user_timestamp_index =
    "CREATE INDEX IF NOT EXISTS idx_transcriptions_user_timestamp ON transcriptions(user_id, timestamp DESC)";
constexpr const char* k_created_index =
    "CREATE INDEX IF NOT EXISTS idx_transcriptions_created ON transcriptions(created_at)";

// A save over an existing id updates that row in place (the update trigger then replaces its full-text
// entry), but only when the row is the same user's: an id never moves a row from one user to another.
// Every column takes the new value, exactly as a replacement of the whole row would, and the row is
// stamped changed: a record saved here is the next push's to send.
#define VOXLANE_CHANGE_TIME "strftime('%Y-%m-%dT%H:%M:%fZ', 'now')"
constexpr std::string_view k_save =
    "INSERT INTO transcriptions (id, user_id, raw_text, formatted_text, edited_text, timestamp, "
    "duration_seconds, language, app_context, insertion_method, pasted_at, paste_count, audio_file_path, "
    "audio_size_bytes, audio_expires_at, audio_deleted_at, created_at, synced_at, status, changed_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
    "COALESCE(?17, datetime('now')), ?18, ?19, " VOXLANE_CHANGE_TIME ") "
    "ON CONFLICT(id) DO UPDATE SET raw_text = excluded.raw_text, formatted_text = excluded.formatted_text, "
    "edited_text = excluded.edited_text, timestamp = excluded.timestamp, "
    "duration_seconds = excluded.duration_seconds, language = excluded.language, "
    "app_context = excluded.app_context, insertion_method = excluded.insertion_method, "
    "pasted_at = excluded.pasted_at, paste_count = excluded.paste_count, "
    "audio_file_path = excluded.audio_file_path, audio_size_bytes = excluded.audio_size_bytes, "
    "audio_expires_at = excluded.audio_expires_at, audio_deleted_at = excluded.audio_deleted_at, "
    "created_at = excluded.created_at, synced_at = excluded.synced_at, status = excluded.status, "
    "changed_at = excluded.changed_at "
    "WHERE transcriptions.user_id = excluded.user_id";

// A row that carries the sync mark: never sent, or changed here since it was last marked synced (an
// equal time counts as changed, so a change in the very millisecond of a push's read is sent again
// rather than lost). Times compare as times, whatever their text form; a change time beside a synced
// time that is no time counts as changed.
#define VOXLANE_MARKED(table)                                                                               \
    "(" table "synced_at IS NULL OR (" table "changed_at IS NOT NULL AND COALESCE(julianday(" table          \
    "changed_at) >= julianday(" table "synced_at), 1)))"

// The service's copy of a record (the pull): it never replaces a value with an absent one, keeps the
// row's change time, drops the local status, and leaves a row with unsent local changes alone.
constexpr std::string_view k_save_service_copy =
    "INSERT INTO transcriptions (id, user_id, raw_text, formatted_text, edited_text, timestamp, "
    "duration_seconds, language, app_context, insertion_method, pasted_at, paste_count, audio_file_path, "
    "audio_size_bytes, audio_expires_at, audio_deleted_at, created_at, synced_at, status) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, COALESCE(?12, 0), ?13, ?14, ?15, ?16, "
    "COALESCE(?17, datetime('now')), ?18, ?19) "
    "ON CONFLICT(id) DO UPDATE SET raw_text = excluded.raw_text, formatted_text = excluded.formatted_text, "
    "edited_text = COALESCE(excluded.edited_text, transcriptions.edited_text), "
    "timestamp = excluded.timestamp, "
    "duration_seconds = COALESCE(excluded.duration_seconds, transcriptions.duration_seconds), "
    "language = COALESCE(excluded.language, transcriptions.language), "
    "app_context = COALESCE(excluded.app_context, transcriptions.app_context), "
    "insertion_method = COALESCE(excluded.insertion_method, transcriptions.insertion_method), "
    "pasted_at = COALESCE(excluded.pasted_at, transcriptions.pasted_at), "
    "paste_count = COALESCE(?12, transcriptions.paste_count), "
    "audio_file_path = COALESCE(excluded.audio_file_path, transcriptions.audio_file_path), "
    "audio_size_bytes = COALESCE(excluded.audio_size_bytes, transcriptions.audio_size_bytes), "
    "audio_expires_at = COALESCE(excluded.audio_expires_at, transcriptions.audio_expires_at), "
    "audio_deleted_at = COALESCE(excluded.audio_deleted_at, transcriptions.audio_deleted_at), "
    "created_at = COALESCE(?17, transcriptions.created_at), synced_at = excluded.synced_at, "
    "status = excluded.status "
    "WHERE transcriptions.user_id = excluded.user_id AND NOT " VOXLANE_MARKED("transcriptions.");
constexpr std::string_view k_row_owner = "SELECT COUNT(*) FROM transcriptions WHERE id = ?1 AND user_id = ?2";
constexpr std::string_view k_other_user = "a transcription with this id belongs to another user";

constexpr std::string_view k_update_text =
    "UPDATE transcriptions SET edited_text = ?1, changed_at = " VOXLANE_CHANGE_TIME " WHERE id = ?2 AND user_id = ?3";
constexpr std::string_view k_update_paste =
    "UPDATE transcriptions SET pasted_at = datetime('now'), paste_count = paste_count + 1, "
    "changed_at = " VOXLANE_CHANGE_TIME " "
    "WHERE id = ?1 AND user_id = ?2";
constexpr std::string_view k_mark_synced =
    "UPDATE transcriptions SET synced_at = datetime('now') WHERE id = ?1 AND user_id = ?2";
constexpr std::string_view k_delete_transcription =
    "DELETE FROM transcriptions WHERE id = ?1 AND user_id = ?2";
constexpr std::string_view k_clear = "DELETE FROM transcriptions WHERE user_id = ?1";
constexpr std::string_view k_user_ids = "SELECT id FROM transcriptions WHERE user_id = ?1";
constexpr std::string_view k_count = "SELECT COUNT(*) FROM transcriptions WHERE user_id = ?1";

std::string select_sql(std::string_view conditions) {
    return fmt::format("SELECT {} FROM transcriptions WHERE {}", TRANSCRIPTION_COLUMNS, conditions);
}

// Who writes a record: a caller here (status included or, for the transcription client, left out), or
// the pull with the service's copy.
enum class SaveKind { local, local_without_status, service_copy };

// Binds the record; the client's save leaves ?19 out, and the service's copy keeps an absent paste
// count absent (the row's own count then stays).
std::expected<void, std::string> bind_record(Statement& s, const Transcription& r, SaveKind kind) {
    const std::optional<std::int64_t> paste_count =
        kind == SaveKind::service_copy && !r.paste_count ? std::nullopt
                                                         : std::optional<std::int64_t>(r.paste_count.value_or(0));
    auto bound = s.bind_all(r.id, r.user_id, r.raw_text, r.formatted_text, r.edited_text, r.timestamp,
                            r.duration_seconds, r.language, r.app_context, r.insertion_method, r.pasted_at,
                            paste_count, r.audio_file_path, r.audio_size_bytes, r.audio_expires_at,
                            r.audio_deleted_at, r.created_at, r.synced_at);
    if (!bound || kind == SaveKind::local_without_status) return bound;
    // The service's copy carries no status: the pull drops the local one.
    return s.bind_optional_text(19, kind == SaveKind::service_copy ? std::nullopt : r.status);
}

// Whether the user holds a row of that id (on a held connection).
bool owns_row(sqlite3* connection, const Transcription& record) {
    return query_int64(connection, k_row_owner, record.id, record.user_id).value_or(0) > 0;
}

// Runs the save statement on a held connection. Error: SQLite's message or k_other_user.
std::expected<void, std::string> write_record(sqlite3* connection, const Transcription& record,
                                              SaveKind kind) {
    std::string sql(kind == SaveKind::service_copy ? k_save_service_copy : k_save);
    if (kind == SaveKind::local_without_status) {
        // The client's records carry no status: the row's status becomes NULL, also over an existing row.
        const auto values = sql.find(", ?19, ");
        sql.replace(values, 7, ", NULL, ");
    }
    auto statement = Statement::prepare(connection, sql);
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = bind_record(*statement, record, kind); !bound) return std::unexpected(bound.error());
    auto changed = statement->run();
    if (!changed) return std::unexpected(changed.error());
    // The service's copy of a row with unsent changes here is left out on purpose; the row is sent first.
    if (*changed == 0 && !(kind == SaveKind::service_copy && owns_row(connection, record)))
        return std::unexpected(std::string(k_other_user));
    return {};
}

std::expected<std::vector<Transcription>, std::string> list(DbState& state, std::string_view conditions,
                                                            const auto& bind) {
    return query_rows(state, select_sql(conditions), bind, transcription_from_row);
}

// One UPDATE or DELETE of the user's row `id`; answers whether it matched.
std::expected<bool, std::string> change_row(DbState& state, std::string_view sql, std::string_view what,
                                            const auto& bind) {
    auto changed = run_change(state, sql, what, bind);
    if (!changed) return std::unexpected(changed.error());
    return *changed > 0;
}

}  // namespace

std::expected<Transcription, std::string> transcription_from_row(const Statement& row) {
    Transcription r;
    RowFields fields;
    fields.take(row.text(0), r.id);
    fields.take(row.text(1), r.user_id);
    fields.take(row.text(2), r.raw_text);
    fields.take(row.text(3), r.formatted_text);
    fields.take(row.optional_text(4), r.edited_text);
    fields.take(row.text(5), r.timestamp);
    fields.take(row.optional_real(6), r.duration_seconds);
    fields.take(row.optional_text(7), r.language);
    fields.take(row.optional_text(8), r.app_context);
    fields.take(row.optional_text(9), r.insertion_method);
    fields.take(row.optional_text(10), r.pasted_at);
    fields.take(row.optional_int32(11), r.paste_count);
    fields.take(row.optional_text(12), r.audio_file_path);
    fields.take(row.optional_int64(13), r.audio_size_bytes);
    fields.take(row.optional_text(14), r.audio_expires_at);
    fields.take(row.optional_text(15), r.audio_deleted_at);
    fields.take(row.optional_text(16), r.created_at);
    fields.take(row.optional_text(17), r.synced_at);
    fields.take(row.optional_text(18), r.status);
    if (fields.failed()) return std::unexpected(std::move(fields).error());
    return r;
}

std::expected<void, std::string> create_transcriptions_table(sqlite3* connection) {
    return execute(connection, k_create_transcriptions);
}

void add_transcription_columns(sqlite3* connection) {
    for (const auto& [name, type] : k_late_columns) {
        const auto sql = fmt::format("ALTER TABLE transcriptions ADD COLUMN {} {}", name, type);
        (void)execute(connection, sql.c_str());
    }
    (void)execute(connection, k_add_user_id);
    (void)execute(connection, k_add_changed_at);
}

std::expected<void, std::string> create_transcriptions_user_index(sqlite3* connection) {
    return execute(connection, k_user_index);
}

std::int64_t delete_ownerless_transcriptions(sqlite3* connection) {
    if (!execute(connection, k_delete_ownerless)) return 0;
    return sqlite3_changes64(connection);
}

std::expected<void, std::string> create_transcriptions_timestamp_index(sqlite3* connection) {
    return execute(connection, k_timestamp_index);
}

std::expected<void, std::string> create_transcriptions_audio_expires_index(sqlite3* connection) {
    return execute(connection, k_audio_expires_index);
}

std::expected<void, std::string> create_transcriptions_created_index(sqlite3* connection) {
    return execute(connection, k_created_index);
}

std::expected<void, std::string> create_transcriptions_user_timestamp_index(sqlite3* connection) {
    return execute(connection, k_user_timestamp_index);
}

std::expected<void, std::string> save_transcription(DbState& state, const Transcription& record,
                                                    bool from_service) {
    if (record.user_id.empty()) return std::unexpected(std::string("user_id is required"));
    auto lock = acquire(state);
    if (!lock) return std::unexpected(lock.error());
    const auto kind = from_service ? SaveKind::service_copy : SaveKind::local;
    if (auto written = write_record(lock->connection(), record, kind); !written) {
        return fail("Failed to save transcription", written.error());
    }
    return {};
}

std::expected<std::vector<std::optional<std::string>>, std::string> save_service_copies(
    DbState& state, const std::vector<Transcription>& records) {
    constexpr std::string_view what = "Failed to save transcriptions";
    auto lock = acquire(state);
    if (!lock) return std::unexpected(lock.error());
    sqlite3* connection = lock->connection();
    if (auto begun = execute(connection, "BEGIN IMMEDIATE"); !begun) return fail(what, begun.error());
    std::vector<std::optional<std::string>> outcomes;
    outcomes.reserve(records.size());
    for (const auto& record : records) {
        if (record.user_id.empty()) {
            outcomes.emplace_back("user_id is required");
        } else if (auto written = write_record(connection, record, SaveKind::service_copy); !written) {
            outcomes.emplace_back(fmt::format("Failed to save transcription: {}", written.error()));
        } else {
            outcomes.emplace_back(std::nullopt);
        }
    }
    if (auto committed = execute(connection, "COMMIT"); !committed) {
        (void)execute(connection, "ROLLBACK");
        return fail(what, committed.error());
    }
    return outcomes;
}

namespace {

// A history page, read in the order of the user's timestamp index: newest first and the rows of one
// timestamp in rowid order, as the plain statement walks them. Each statement selects the row's rowid
// after the record's columns.
std::string page_sql(std::string_view conditions) {
    return fmt::format("SELECT {}, rowid FROM transcriptions INDEXED BY idx_transcriptions_user_timestamp "
                       "WHERE user_id = ?1 AND {}",
                       TRANSCRIPTION_COLUMNS, conditions);
}
constexpr int k_timestamp_column = 5;
constexpr int k_rowid_column = 19;
// From the newest row.
constexpr std::string_view k_page_from_newest = "1 ORDER BY timestamp DESC, rowid LIMIT ?2 OFFSET ?3";
// From a remembered row: the rest of its timestamp's rows, then the older ones.
constexpr std::string_view k_page_same_time = "timestamp = ?2 AND rowid >= ?3 ORDER BY rowid";
constexpr std::string_view k_page_older = "timestamp < ?2 ORDER BY timestamp DESC, rowid LIMIT ?3 OFFSET ?4";

struct PageRead {
    std::int64_t skip = 0;
    std::size_t limit = 0;
    std::vector<Transcription> rows;
    // Where the page's first row and the row after its last stand in the order, when known.
    std::optional<PageAnchors::Key> first;
    std::optional<PageAnchors::Key> next;
};

std::optional<PageAnchors::Key> key_of(const Statement& row) {
    // Timestamps are text; a row holding anything else is read, only not remembered.
    if (row.column_type(k_timestamp_column) != SQLITE_TEXT || row.column_type(k_rowid_column) != SQLITE_INTEGER)
        return std::nullopt;
    auto timestamp = row.text(k_timestamp_column);
    if (!timestamp) return std::nullopt;
    return PageAnchors::Key{std::move(*timestamp), sqlite3_column_int64(row.handle(), k_rowid_column)};
}

// Steps over the page's skipped rows, then takes rows up to its limit and the key of the one after;
// true once that one is seen (nothing more to read). Error: SQLite's or the row reader's text.
std::expected<bool, std::string> read_into(Statement& statement, PageRead& page) {
    for (;;) {
        auto more = statement.step();
        if (!more) return std::unexpected(more.error());
        if (!*more) return false;
        if (page.skip > 0) {
            --page.skip;
            continue;
        }
        if (page.rows.size() == page.limit) {
            page.next = key_of(statement);
            return true;
        }
        auto row = transcription_from_row(statement);
        if (!row) return std::unexpected(row.error());
        if (page.rows.empty()) page.first = key_of(statement);
        page.rows.push_back(std::move(*row));
    }
}

// The page on a held connection inside one read transaction. None when a statement cannot be prepared
// (the caller then runs the plain statement, which reports).
std::optional<std::expected<std::vector<Transcription>, std::string>> read_page(
    sqlite3* db, PageAnchors& anchors, const PageAnchors::Version& version, std::string_view user_id,
    std::int32_t limit, std::int32_t offset) {
    using Rows = std::expected<std::vector<Transcription>, std::string>;
    PageRead page{.skip = 0, .limit = static_cast<std::size_t>(limit)};
    const auto anchor = anchors.nearest(user_id, version, offset);
    // One row more than the page, for the position of the next page.
    const std::int64_t with_next = std::int64_t{limit} + 1;
    if (anchor) {
        const auto& [position, key] = *anchor;
        auto same_time = Statement::prepare(db, page_sql(k_page_same_time));
        auto older = Statement::prepare(db, page_sql(k_page_older));
        if (!same_time || !older) return std::nullopt;
        if (auto bound = same_time->bind_all(user_id, key.timestamp, key.rowid); !bound)
            return fail("Failed to execute query", bound.error());
        page.skip = offset - position;
        auto done = read_into(*same_time, page);
        if (!done) return fail("Failed to collect results", done.error());
        if (!*done) {
            const std::int64_t taken = static_cast<std::int64_t>(page.rows.size());
            if (auto bound = older->bind_all(user_id, key.timestamp, with_next - taken, page.skip); !bound)
                return fail("Failed to execute query", bound.error());
            page.skip = 0;
            if (auto read = read_into(*older, page); !read) return fail("Failed to collect results", read.error());
        }
    } else {
        auto statement = Statement::prepare(db, page_sql(k_page_from_newest));
        if (!statement) return std::nullopt;
        if (auto bound = statement->bind_all(user_id, with_next, std::int64_t{offset}); !bound)
            return fail("Failed to execute query", bound.error());
        if (auto read = read_into(*statement, page); !read) return fail("Failed to collect results", read.error());
    }
    if (page.first) anchors.remember(user_id, version, offset, std::move(*page.first));
    if (page.next) anchors.remember(user_id, version, std::int64_t{offset} + limit, std::move(*page.next));
    return Rows(std::move(page.rows));
}

std::optional<PageAnchors::Version> file_version(sqlite3* db) {
    auto pragma = Statement::prepare(db, "PRAGMA data_version");
    if (!pragma) return std::nullopt;
    auto row = pragma->step();
    if (!row || !*row) return std::nullopt;
    int pager_version = 0;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &pager_version) != SQLITE_OK)
        return std::nullopt;
    return PageAnchors::Version{sqlite3_total_changes64(db), sqlite3_column_int64(pragma->handle(), 0),
                                pager_version};
}

}  // namespace

std::expected<std::vector<Transcription>, std::string> get_transcriptions(DbState& state,
                                                                          std::string_view user_id,
                                                                          std::int32_t limit,
                                                                          std::int32_t offset) {
    if (limit >= 0 && offset >= 0) {
        auto lock = acquire(state);
        if (!lock) return std::unexpected(lock.error());
        sqlite3* db = lock->connection();
        // The version and the rows must come from one state of the file: one read transaction holds both.
        if (sqlite3_get_autocommit(db) && execute(db, "BEGIN")) {
            std::optional<std::expected<std::vector<Transcription>, std::string>> page;
            if (auto version = file_version(db))
                page = read_page(db, lock->page_anchors(), *version, user_id, limit, offset);
            // A read transaction cannot fail to end; should it, it must not stay open over later writes.
            if (!execute(db, "COMMIT")) (void)execute(db, "ROLLBACK");
            if (page) return std::move(*page);
        }
    }
    return list(state, "user_id = ?1 ORDER BY timestamp DESC LIMIT ?2 OFFSET ?3",
                [&](Statement& s) { return s.bind_all(user_id, limit, offset); });
}

std::expected<std::optional<Transcription>, std::string> get_transcription(DbState& state,
                                                                           std::string_view user_id,
                                                                           std::string_view id) {
    return query_row(
        state, select_sql("id = ?1 AND user_id = ?2"), [&](Statement& s) { return s.bind_all(id, user_id); },
        transcription_from_row);
}

std::expected<std::vector<Transcription>, std::string> get_transcriptions_by_date_range(
    DbState& state, std::string_view user_id, std::string_view start_date, std::string_view end_date,
    std::int32_t limit) {
    return list(state,
                "user_id = ?1 AND timestamp >= ?2 AND timestamp <= ?3 ORDER BY timestamp DESC LIMIT ?4",
                [&](Statement& s) { return s.bind_all(user_id, start_date, end_date, limit); });
}

std::expected<std::vector<Transcription>, std::string> get_unsynced_transcriptions(DbState& state,
                                                                                   std::string_view user_id,
                                                                                   std::int32_t limit) {
    return list(state, "user_id = ?1 AND synced_at IS NULL ORDER BY timestamp DESC LIMIT ?2",
                [&](Statement& s) { return s.bind_all(user_id, limit); });
}

std::expected<std::vector<Transcription>, std::string> get_transcriptions_to_sync(DbState& state,
                                                                                  std::string_view user_id,
                                                                                  std::int32_t limit,
                                                                                  std::int32_t offset) {
    return list(state, "user_id = ?1 AND " VOXLANE_MARKED("") " ORDER BY timestamp DESC, rowid LIMIT ?2 OFFSET ?3",
                [&](Statement& s) { return s.bind_all(user_id, limit, offset); });
}

namespace {

// The batch's ids arrive as one JSON array text. synced_at never moves back (a pull may have stamped the
// row later), and a row changed after `synced_at` keeps its mark through its change time.
constexpr std::string_view k_mark_batch_synced =
    "UPDATE transcriptions SET synced_at = CASE WHEN synced_at IS NOT NULL AND "
    "julianday(synced_at) > julianday(?3) THEN synced_at ELSE ?3 END "
    "WHERE user_id = ?1 AND id IN (SELECT value FROM json_each(?2))";
constexpr std::string_view k_is_time = "SELECT julianday(?1) IS NOT NULL";

}  // namespace

std::expected<std::int64_t, std::string> mark_transcriptions_synced(DbState& state, std::string_view user_id,
                                                                    const std::vector<std::string>& ids,
                                                                    std::string_view synced_at) {
    constexpr std::string_view what = "Failed to mark transcriptions as synced";
    auto lock = acquire(state);
    if (!lock) return std::unexpected(lock.error());
    auto is_time = query_int64(lock->connection(), k_is_time, synced_at);
    if (!is_time) return fail(what, is_time.error());
    if (*is_time == 0) return fail(what, "syncedAt is not a time");
    auto statement = Statement::prepare(lock->connection(), k_mark_batch_synced);
    if (!statement) return fail(what, statement.error());
    const std::string id_list = nlohmann::json(ids).dump();
    if (auto bound = statement->bind_all(user_id, id_list, synced_at); !bound) return fail(what, bound.error());
    auto changed = statement->run();
    if (!changed) return fail(what, changed.error());
    return *changed;
}

std::expected<bool, std::string> update_transcription_text(DbState& state, std::string_view user_id,
                                                           std::string_view id,
                                                           std::string_view edited_text) {
    return change_row(state, k_update_text, "Failed to update transcription",
                      [&](Statement& s) { return s.bind_all(edited_text, id, user_id); });
}

std::expected<bool, std::string> update_transcription_paste(DbState& state, std::string_view user_id,
                                                            std::string_view id) {
    return change_row(state, k_update_paste, "Failed to update paste tracking",
                      [&](Statement& s) { return s.bind_all(id, user_id); });
}

std::expected<bool, std::string> mark_synced(DbState& state, std::string_view user_id, std::string_view id) {
    return change_row(state, k_mark_synced, "Failed to mark transcription as synced",
                      [&](Statement& s) { return s.bind_all(id, user_id); });
}

std::expected<bool, std::string> delete_transcription(DbState& state, std::string_view user_id,
                                                      std::string_view id) {
    return change_row(state, k_delete_transcription, "Failed to delete transcription",
                      [&](Statement& s) { return s.bind_all(id, user_id); });
}

std::expected<std::uint64_t, std::string> clear_transcriptions(DbState& state, std::string_view user_id,
                                                               std::vector<std::string>* deleted_ids) {
    auto lock = acquire(state);
    if (!lock) return std::unexpected(lock.error());
    if (deleted_ids) {
        auto select = Statement::prepare(lock->connection(), k_user_ids);
        if (!select) return fail("Failed to clear transcriptions", select.error());
        if (auto bound = select->bind_text(1, user_id); !bound) {
            return fail("Failed to clear transcriptions", bound.error());
        }
        auto ids = collect_rows(*select, [](const Statement& row) { return row.text(0); });
        if (!ids) return fail("Failed to clear transcriptions", ids.error());
        *deleted_ids = std::move(*ids);
    }
    auto statement = Statement::prepare(lock->connection(), k_clear);
    if (!statement) return fail("Failed to clear transcriptions", statement.error());
    auto changed = statement->run_with(user_id);
    if (!changed) return fail("Failed to clear transcriptions", changed.error());
    return static_cast<std::uint64_t>(*changed);
}

std::expected<std::int64_t, std::string> get_transcription_count(DbState& state, std::string_view user_id) {
    auto lock = acquire(state);
    if (!lock) return std::unexpected(lock.error());
    auto statement = Statement::prepare(lock->connection(), k_count);
    if (!statement) return fail("Failed to count transcriptions", statement.error());
    if (auto bound = statement->bind_all(user_id); !bound)
        return fail("Failed to count transcriptions", bound.error());
    auto row = statement->step();
    if (!row) return fail("Failed to count transcriptions", row.error());
    if (!*row) return fail("Failed to count transcriptions", "no result row");
    auto count = statement->int64(0);
    if (!count) return fail("Failed to count transcriptions", count.error());
    return *count;
}

namespace {

constexpr std::string_view k_update_audio_metadata =
    "UPDATE transcriptions SET audio_file_path = ?1, audio_size_bytes = ?2, audio_expires_at = ?3 "
    "WHERE id = ?4 AND user_id = ?5";
constexpr std::string_view k_set_audio_expiration =
    "UPDATE transcriptions SET audio_file_path = ?1, audio_size_bytes = ?2, "
    "audio_expires_at = datetime('now', ?3), changed_at = " VOXLANE_CHANGE_TIME " WHERE id = ?4 AND user_id = ?5";
// Expiry texts come in the database's own form and in ISO form with "T" and a zone; both are compared as
// times, not as text.
constexpr std::string_view k_expired_audio =
    "SELECT id, audio_file_path, audio_size_bytes FROM transcriptions WHERE user_id = ?1 "
    "AND datetime(audio_expires_at) < datetime('now') AND audio_deleted_at IS NULL "
    "AND audio_file_path IS NOT NULL LIMIT ?2";
constexpr std::string_view k_mark_audio_deleted =
    "UPDATE transcriptions SET audio_deleted_at = datetime('now'), audio_file_path = NULL "
    "WHERE id = ?1 AND user_id = ?2";
constexpr std::string_view k_storage_size =
    "SELECT COALESCE(SUM(audio_size_bytes), 0) FROM transcriptions WHERE user_id = ?1 "
    "AND audio_deleted_at IS NULL AND audio_file_path IS NOT NULL";
constexpr std::string_view k_local_audio_rows =
    "SELECT id, CAST(duration_seconds * 1000.0 AS INTEGER) FROM transcriptions WHERE user_id = ?1 "
    "AND audio_file_path LIKE 'local://%' AND audio_deleted_at IS NULL AND created_at IS NOT NULL "
    "AND datetime(created_at) <= datetime('now', ?2) ORDER BY created_at ASC LIMIT ?3";
constexpr std::string_view k_active_days =
    "SELECT COUNT(DISTINCT date(timestamp)) FROM transcriptions WHERE user_id = ?1";
constexpr std::string_view k_texts_and_durations =
    "SELECT formatted_text, duration_seconds FROM transcriptions WHERE user_id = ?1 ORDER BY rowid";

}  // namespace

std::expected<bool, std::string> update_audio_metadata(DbState& state, std::string_view user_id,
                                                       std::string_view id, std::string_view path,
                                                       std::int64_t size_bytes,
                                                       const std::optional<std::string>& expires_at) {
    return change_row(state, k_update_audio_metadata, "Failed to update audio metadata",
                      [&](Statement& s) { return s.bind_all(path, size_bytes, expires_at, id, user_id); });
}

std::expected<bool, std::string> set_audio_expiration(DbState& state, std::string_view user_id,
                                                      std::string_view id, std::string_view path,
                                                      std::int64_t size_bytes, std::int32_t retention_days) {
    // A negative period would make the date modifier invalid and the expiry NULL: a recording kept forever.
    if (retention_days < 0) {
        return std::unexpected(
            std::string("Failed to set audio expiration: retentionDays must not be negative"));
    }
    const std::string modifier = fmt::format("+{} days", retention_days);
    return change_row(state, k_set_audio_expiration, "Failed to set audio expiration",
                      [&](Statement& s) { return s.bind_all(path, size_bytes, modifier, id, user_id); });
}

std::expected<std::vector<ExpiredAudio>, std::string> get_expired_audio(DbState& state,
                                                                        std::string_view user_id,
                                                                        std::uint32_t limit) {
    auto lock = acquire(state);
    if (!lock) return std::unexpected(lock.error());
    auto statement = Statement::prepare(lock->connection(), k_expired_audio);
    if (!statement) return fail("Failed to prepare query", statement.error());
    if (auto bound = statement->bind_all(user_id, limit); !bound)
        return fail("Failed to execute query", bound.error());
    auto rows =
        collect_rows(*statement, [](const Statement& row) -> std::expected<ExpiredAudio, std::string> {
            auto id = row.text(0);
            if (!id) return std::unexpected(id.error());
            auto path = row.text(1);
            if (!path) return std::unexpected(path.error());
            auto size = row.optional_int64(2);
            if (!size) return std::unexpected(size.error());
            return ExpiredAudio{std::move(*id), std::move(*path), *size};
        });
    if (!rows) return fail("Failed to collect results", rows.error());
    return rows;
}

std::expected<bool, std::string> mark_audio_deleted(DbState& state, std::string_view user_id,
                                                    std::string_view id) {
    return change_row(state, k_mark_audio_deleted, "Failed to mark audio deleted",
                      [&](Statement& s) { return s.bind_all(id, user_id); });
}

std::expected<std::int64_t, std::string> get_audio_storage_size(DbState& state, std::string_view user_id) {
    auto lock = acquire(state);
    if (!lock) return std::unexpected(lock.error());
    auto statement = Statement::prepare(lock->connection(), k_storage_size);
    if (!statement) return fail("Failed to get storage size", statement.error());
    if (auto bound = statement->bind_all(user_id); !bound)
        return fail("Failed to get storage size", bound.error());
    auto row = statement->step();
    if (!row) return fail("Failed to get storage size", row.error());
    if (!*row) return fail("Failed to get storage size", "no result row");
    auto total = statement->int64(0);
    if (!total) return fail("Failed to get storage size", total.error());
    return *total;
}

std::expected<std::vector<LocalAudioRow>, std::string> get_local_audio_rows(DbState& state,
                                                                            std::string_view user_id,
                                                                            std::int64_t min_age_seconds,
                                                                            std::uint32_t limit) {
    auto lock = acquire(state);
    if (!lock) return std::unexpected(lock.error());
    auto statement = Statement::prepare(lock->connection(), k_local_audio_rows);
    if (!statement) return fail("Failed to prepare local-audio query", statement.error());
    const std::string modifier = fmt::format("-{} seconds", min_age_seconds);
    if (auto bound = statement->bind_all(user_id, modifier, limit); !bound) {
        return fail("Failed to execute local-audio query", bound.error());
    }
    std::vector<LocalAudioRow> rows;
    for (;;) {
        auto more = statement->step();
        if (!more) {
            db_log()->warn("Failed to read local-audio row: {}", more.error());
            break;
        }
        if (!*more) break;
        auto id = statement->text(0);
        // SQLite's CAST saturates at the 64-bit limits and turns NaN into 0.
        auto duration = statement->optional_int64(1);
        if (!id || !duration) {
            db_log()->warn("Failed to read local-audio row: {}", !id ? id.error() : duration.error());
            continue;
        }
        rows.push_back({std::move(*id), *duration});
    }
    return rows;
}

std::expected<std::int64_t, std::string> count_active_days(sqlite3* connection, std::string_view user_id) {
    return query_int64(connection, k_active_days, user_id);
}

std::expected<std::vector<TextAndDuration>, std::string> texts_and_durations(sqlite3* connection,
                                                                             std::string_view user_id) {
    auto statement = Statement::prepare(connection, k_texts_and_durations);
    if (!statement) return fail("Failed to prepare query", statement.error());
    if (auto bound = statement->bind_all(user_id); !bound)
        return fail("Failed to execute query", bound.error());
    std::vector<TextAndDuration> rows;
    for (;;) {
        auto more = statement->step();
        if (!more || !*more) break;
        auto text = statement->text(0);
        auto duration = statement->optional_real(1);
        if (!text || !duration) continue;
        rows.push_back({std::move(*text), *duration});
    }
    return rows;
}

std::expected<void, std::string> save_transcription_to_db(framework::App& app, const Transcription& record) {
    auto state = app.states().get<DbState>();
    return save_transcription_to_db(state.get(), record);
}

std::expected<void, std::string> save_transcription_to_db(DbState* state, const Transcription& record) {
    if (TUTORIAL_MODE.load()) {
        // The native save's own lines belong to the transcription client that calls it.
        log::module("transcription")->info("Skipping transcription save (tutorial mode): {}", record.id);
        return {};
    }
    if (!state) return std::unexpected(std::string("Database not initialized"));
    // Start-up deletes rows without an owner, so such a row would be lost at the next start anyway.
    if (record.user_id.empty()) {
        db_log()->warn("Not saving transcription {} without a user_id", record.id);
        return std::unexpected(std::string("user_id is required"));
    }
    auto lock = state->lock();
    if (!lock) return std::unexpected(fmt::format("Lock failed: {}", lock.error()));
    if (auto written = write_record(lock->connection(), record, SaveKind::local_without_status); !written) return written;
    log::module("transcription")->info("Transcription saved to database: {}", record.id);
    return {};
}

}  // namespace voxlane::db
