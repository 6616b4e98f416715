/*
 * Keeps users' notes in the notes table: the schema steps for start-up, then saving, listing,
 * searching, editing and soft-deleting, plus the bookkeeping for syncing. The operations after
 * start-up hand SQL and a binding function to run_change, query_rows or query_row, and rows come
 * back through note_from_row. Apart from fix_notes_user_id, each of them names the user in its
 * SQL, so a call for one user does not reach another's notes. Edits and deletions move
 * modified_at, and comparing it with synced_at decides what still has to be sent.
 */
#include "db/note_store.h"

#include <fmt/format.h>

#include "db/row_list.h"
#include "db/unicode_text.h"

namespace voxlane::db {

namespace {

// user_id is not among these columns: new and old files alike get it from k_add_user_id, so the
// user index and the deletion of ownerless rows must run after that step.
constexpr const char* k_create_table =
    "CREATE TABLE IF NOT EXISTS notes (\n"
    "    id TEXT PRIMARY KEY,\n"
    "    content TEXT NOT NULL,\n"
    "    content_preview TEXT NOT NULL,\n"
    "    duration_seconds REAL,\n"
    "    created_at TEXT NOT NULL DEFAULT (datetime('now')),\n"
    "    modified_at TEXT NOT NULL DEFAULT (datetime('now')),\n"
    "    synced_at TEXT,\n"
    "    is_deleted INTEGER NOT NULL DEFAULT 0\n"
    ")";
constexpr const char* k_created_index =
    "CREATE INDEX IF NOT EXISTS idx_notes_created ON notes(created_at DESC)";
// SQLite adds a NOT NULL column only with a non-null default, so the rows of an older file get '';
// that is what counts as ownerless below.
constexpr const char* k_add_user_id = "ALTER TABLE notes ADD COLUMN user_id TEXT NOT NULL DEFAULT ''";
constexpr const char* k_user_index = "CREATE INDEX IF NOT EXISTS idx_notes_user_id ON notes(user_id)";
constexpr const char* k_delete_ownerless = "DELETE FROM notes WHERE user_id = '' OR user_id IS NULL";

// note_from_row reads by position, 0 for id to 8 for is_deleted: a column added or moved here must
// change there too.
constexpr std::string_view k_columns =
    "id, user_id, content, content_preview, duration_seconds, created_at, modified_at, synced_at, is_deleted";

// A save over an existing id replaces the row in place, but only when it is the same user's note.
constexpr std::string_view k_save =
    "INSERT INTO notes (id, user_id, content, content_preview, duration_seconds, created_at, modified_at, "
    "synced_at, is_deleted) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) "
    "ON CONFLICT(id) DO UPDATE SET content = excluded.content, content_preview = excluded.content_preview, "
    "duration_seconds = excluded.duration_seconds, created_at = excluded.created_at, "
    "modified_at = excluded.modified_at, synced_at = excluded.synced_at, is_deleted = excluded.is_deleted "
    "WHERE notes.user_id = excluded.user_id";
// A change's mark carries milliseconds: an edit made in the second a sync lands must still differ
// from the version that sync sent.
constexpr std::string_view k_update =
    "UPDATE notes SET content = ?1, content_preview = ?2, modified_at = strftime('%Y-%m-%d %H:%M:%f', 'now') "
    "WHERE id = ?3 AND user_id = ?4";
// The row stays, marked as deleted and with a newer modified_at, so that get_changed_notes still
// lists a note that was synced before and the deletion can be passed on.
constexpr std::string_view k_delete =
    "UPDATE notes SET is_deleted = 1, modified_at = strftime('%Y-%m-%d %H:%M:%f', 'now') "
    "WHERE id = ?1 AND user_id = ?2";
// With the sent version's mark (?3), only that version is marked: a note changed since keeps its
// change. The sync time is never earlier than the mark, so the marked version no longer counts as
// changed.
constexpr std::string_view k_mark_synced =
    "UPDATE notes SET synced_at = CASE WHEN julianday(modified_at) > julianday(datetime('now')) THEN modified_at "
    "ELSE datetime('now') END WHERE id = ?1 AND user_id = ?2 AND (?3 IS NULL OR modified_at = ?3)";
constexpr std::string_view k_fix_user = "UPDATE notes SET user_id = ?1 WHERE user_id = '' OR user_id IS NULL";

// The conditions become part of the SQL text, so callers pass fixed text and bind the values.
std::string select_notes_sql(std::string_view conditions) {
    return fmt::format("SELECT {} FROM notes WHERE {}", k_columns, conditions);
}

std::expected<std::vector<Note>, std::string> list_notes(DbState& state, std::string_view conditions,
                                                         const auto& bind) {
    return query_rows(state, select_notes_sql(conditions), bind, note_from_row);
}

// Decodes the character starting at `p` (valid UTF-8 assumed); sets `length` to its byte count.
char32_t decode(const unsigned char* p, std::size_t& length) {
    if (p[0] < 0x80) return length = 1, p[0];
    if ((p[0] & 0xE0) == 0xC0) return length = 2, ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    // The lead byte gives the top bits and each following byte six more: E3 80 80 gives 3 << 12 =
    // 0x3000, the ideographic space.
    if ((p[0] & 0xF0) == 0xE0)
        return length = 3, ((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    length = 4;
    return ((p[0] & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
}

}  // namespace

std::expected<void, std::string> create_notes_table(sqlite3* connection) {
    return execute(connection, k_create_table);
}

std::expected<void, std::string> create_notes_created_index(sqlite3* connection) {
    return execute(connection, k_created_index);
}

// Once the column exists this statement fails, as on each later start, so the result is dropped.
// If the column is still missing, create_notes_user_index fails and reports it.
void add_notes_user_id_column(sqlite3* connection) { (void)execute(connection, k_add_user_id); }

std::expected<void, std::string> create_notes_user_index(sqlite3* connection) {
    return execute(connection, k_user_index);
}

std::int64_t delete_ownerless_notes(sqlite3* connection) {
    if (!execute(connection, k_delete_ownerless)) return 0;
    // Reads the count of the connection's latest finished change, so no other change may run in
    // between.
    return sqlite3_changes64(connection);
}

std::expected<Note, std::string> note_from_row(const Statement& row) {
    Note note;
    RowFields fields;
    fields.take(row.text(0), note.id);
    fields.take(row.text(1), note.user_id);
    fields.take(row.text(2), note.content);
    fields.take(row.text(3), note.content_preview);
    fields.take(row.optional_real(4), note.duration_seconds);
    fields.take(row.text(5), note.created_at);
    fields.take(row.text(6), note.modified_at);
    fields.take(row.optional_text(7), note.synced_at);
    std::int32_t deleted = 0;
    fields.take(row.int32(8), deleted);
    if (fields.failed()) return std::unexpected(std::move(fields).error());
    note.is_deleted = deleted != 0;
    return note;
}

std::string note_preview(std::string_view content) {
    // The limit counts bytes, not characters. Text that fits is returned as it is, untrimmed and
    // without the dots.
    if (content.size() <= 100) return std::string(content);
    // Steps back to the start of a character: if a two-byte character fills bytes 99 and 100, byte
    // 100 is a continuation byte and the cut moves to 99, leaving 99 bytes.
    std::size_t cut = 100;
    while (cut > 0 && (static_cast<unsigned char>(content[cut]) & 0xC0) == 0x80) --cut;
    std::string_view piece = content.substr(0, cut);
    const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
    // Trim the front character by character, then the back.
    std::size_t begin = 0;
    while (begin < piece.size()) {
        std::size_t length = 0;
        if (!is_white_space(decode(bytes + begin, length))) break;
        begin += length;
    }
    // UTF-8 is decoded forwards, so the back is trimmed by noting where the last character other
    // than white space ended: "ab c " gives 4. A piece of white space alone leaves end at begin,
    // and the preview is just "...".
    std::size_t end = begin;
    for (std::size_t at = begin; at < piece.size();) {
        std::size_t length = 0;
        const char32_t c = decode(bytes + at, length);
        at += length;
        if (!is_white_space(c)) end = at;
    }
    return std::string(piece.substr(begin, end - begin)) + "...";
}

std::expected<void, std::string> save_note(DbState& state, const Note& note) {
    if (note.user_id.empty()) return std::unexpected(std::string("user_id is required"));
    auto changed = run_change(state, k_save, "Failed to save note", [&](Statement& s) {
        return s.bind_all(note.id, note.user_id, note.content, note.content_preview, note.duration_seconds,
                          note.created_at, note.modified_at, note.synced_at,
                          std::int64_t{note.is_deleted ? 1 : 0});
    });
    if (!changed) return std::unexpected(changed.error());
    // An insert or an in-place update changes one row; zero means the WHERE of the conflict clause
    // refused the update.
    if (*changed == 0) return fail("Failed to save note", "a note with this id belongs to another user");
    return {};
}

std::expected<std::vector<Note>, std::string> get_notes(DbState& state, std::string_view user_id,
                                                        std::int32_t limit, bool include_deleted) {
    // SQLite reads a negative limit as no limit.
    const std::string_view conditions =
        include_deleted ? "user_id = ?1 ORDER BY created_at DESC LIMIT ?2"
                        : "user_id = ?1 AND is_deleted = 0 ORDER BY created_at DESC LIMIT ?2";
    return list_notes(state, conditions, [&](Statement& s) { return s.bind_all(user_id, limit); });
}

std::expected<std::optional<Note>, std::string> get_note(DbState& state, std::string_view user_id,
                                                         std::string_view id) {
    // Notes marked as deleted are found too.
    return query_row(
        state, select_notes_sql("id = ?1 AND user_id = ?2"),
        [&](Statement& s) { return s.bind_all(id, user_id); }, note_from_row);
}

std::expected<bool, std::string> update_note(DbState& state, std::string_view user_id, std::string_view id,
                                             std::string_view content) {
    // Content and preview are written by one statement, so the stored preview follows each edit.
    const std::string preview = note_preview(content);
    auto changed = run_change(state, k_update, "Failed to update note",
                              [&](Statement& s) { return s.bind_all(content, preview, id, user_id); });
    if (!changed) return std::unexpected(changed.error());
    return *changed > 0;
}

std::expected<bool, std::string> delete_note(DbState& state, std::string_view user_id, std::string_view id) {
    auto changed = run_change(state, k_delete, "Failed to delete note",
                              [&](Statement& s) { return s.bind_all(id, user_id); });
    if (!changed) return std::unexpected(changed.error());
    // The count is of matched rows, so deleting an already deleted note answers true again and
    // moves its modified_at.
    return *changed > 0;
}

std::expected<std::vector<Note>, std::string> search_notes(DbState& state, std::string_view user_id,
                                                           std::string_view query, std::int32_t limit) {
    // "tea" becomes "%tea%"; an empty query becomes "%%", which matches every text. By default
    // LIKE ignores case for ASCII letters only.
    const std::string pattern = fmt::format("%{}%", query);
    return list_notes(state,
                      "user_id = ?1 AND is_deleted = 0 AND content LIKE ?2 ORDER BY created_at DESC LIMIT ?3",
                      [&](Statement& s) { return s.bind_all(user_id, pattern, limit); });
}

// Lists only notes never synced; one edited after its sync appears in get_changed_notes instead.
std::expected<std::vector<Note>, std::string> get_unsynced_notes(DbState& state, std::string_view user_id,
                                                                 std::int32_t limit) {
    return list_notes(
        state, "user_id = ?1 AND synced_at IS NULL AND is_deleted = 0 ORDER BY created_at DESC LIMIT ?2",
        [&](Statement& s) { return s.bind_all(user_id, limit); });
}

// A note synced at 10:00:05 and edited at 10:00:05.250 has the larger modified_at and is listed. A
// time that julianday cannot read gives NULL, which COALESCE turns into "not changed".
std::expected<std::vector<Note>, std::string> get_changed_notes(DbState& state, std::string_view user_id,
                                                                std::int32_t limit) {
    // A note deleted before it ever reached the service has nothing to tell it.
    return list_notes(
        state,
        "user_id = ?1 AND ((synced_at IS NULL AND is_deleted = 0) OR (synced_at IS NOT NULL AND "
        "COALESCE(julianday(modified_at) > julianday(synced_at), 0))) ORDER BY created_at DESC LIMIT ?2",
        [&](Statement& s) { return s.bind_all(user_id, limit); });
}

std::expected<bool, std::string> mark_note_synced(DbState& state, std::string_view user_id,
                                                  std::string_view id,
                                                  const std::optional<std::string>& sent_modified_at) {
    // Without a sent mark ?3 is NULL and any version matches. With one, false can also mean that
    // the note changed after sending. For a mark of 10:00:05.250 and a clock at 10:00:05,
    // synced_at becomes 10:00:05.250, so the note is not listed as changed.
    auto changed = run_change(state, k_mark_synced, "Failed to mark note as synced", [&](Statement& s) {
        if (auto bound = s.bind_all(id, user_id); !bound) return bound;
        return s.bind_optional_text(3, sent_modified_at);
    });
    if (!changed) return std::unexpected(changed.error());
    return *changed > 0;
}

// Gives every ownerless note in the table to this user and answers how many there were.
std::expected<std::int64_t, std::string> fix_notes_user_id(DbState& state, std::string_view user_id) {
    return run_change(state, k_fix_user, "Failed to fix notes user_id",
                      [&](Statement& s) { return s.bind_all(user_id); });
}

}  // namespace voxlane::db
