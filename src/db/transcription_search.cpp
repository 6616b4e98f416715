#include "db/transcription_search.h"

#include <fmt/format.h>

#include "db/row_list.h"
#include "db/sqlite.h"
#include "db/transcription_store.h"

namespace voxlane::db {

namespace {

constexpr const char* k_create_fts =
    "CREATE VIRTUAL TABLE IF NOT EXISTS transcriptions_fts USING fts5(\n"
    "    id UNINDEXED,\n"
    "    raw_text,\n"
    "    formatted_text,\n"
    "    edited_text,\n"
    "    content='transcriptions',\n"
    "    content_rowid='rowid'\n"
    ")";
constexpr const char* k_fts_exists =
    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'transcriptions_fts'";
constexpr const char* k_rebuild = "INSERT INTO transcriptions_fts(transcriptions_fts) VALUES('rebuild')";
constexpr const char* k_insert_trigger =
    "CREATE TRIGGER IF NOT EXISTS transcriptions_ai AFTER INSERT ON transcriptions BEGIN\n"
    "    INSERT INTO transcriptions_fts(rowid, id, raw_text, formatted_text, edited_text)\n"
    "    VALUES (NEW.rowid, NEW.id, NEW.raw_text, NEW.formatted_text, NEW.edited_text);\n"
    "END";
constexpr const char* k_delete_trigger =
    "CREATE TRIGGER IF NOT EXISTS transcriptions_ad AFTER DELETE ON transcriptions BEGIN\n"
    "    INSERT INTO transcriptions_fts(transcriptions_fts, rowid, id, raw_text, formatted_text, "
    "edited_text)\n"
    "    VALUES ('delete', OLD.rowid, OLD.id, OLD.raw_text, OLD.formatted_text, OLD.edited_text);\n"
    "END";
constexpr const char* k_update_trigger =
    "CREATE TRIGGER IF NOT EXISTS transcriptions_au AFTER UPDATE ON transcriptions BEGIN\n"
    "    INSERT INTO transcriptions_fts(transcriptions_fts, rowid, id, raw_text, formatted_text, "
    "edited_text)\n"
    "    VALUES ('delete', OLD.rowid, OLD.id, OLD.raw_text, OLD.formatted_text, OLD.edited_text);\n"
    "    INSERT INTO transcriptions_fts(rowid, id, raw_text, formatted_text, edited_text)\n"
    "    VALUES (NEW.rowid, NEW.id, NEW.raw_text, NEW.formatted_text, NEW.edited_text);\n"
    "END";

// The app-name members are read only from valid JSON: one row with a broken app_context must not make
// every search of its user fail. CASE evaluates json_extract only when the guard holds.
constexpr std::string_view k_app_name_match =
    "(CASE WHEN json_valid(app_context) THEN "
    "json_extract(app_context, '$.detected_app_name') LIKE {0} "
    "OR json_extract(app_context, '$.app_name') LIKE {0} END)";

std::string fts_sql() {
    return fmt::format(
        "SELECT {} FROM transcriptions WHERE user_id = ?1 AND ("
        "rowid IN (SELECT rowid FROM transcriptions_fts WHERE transcriptions_fts MATCH ?2) OR {}) "
        "ORDER BY timestamp DESC LIMIT ?4",
        TRANSCRIPTION_COLUMNS, fmt::format(fmt::runtime(k_app_name_match), "?3"));
}

std::string fallback_sql() {
    return fmt::format(
        "SELECT {} FROM transcriptions WHERE user_id = ?1 AND ("
        "raw_text LIKE ?2 OR formatted_text LIKE ?2 OR edited_text LIKE ?2 OR {}) "
        "ORDER BY timestamp DESC LIMIT ?3",
        TRANSCRIPTION_COLUMNS, fmt::format(fmt::runtime(k_app_name_match), "?2"));
}

}  // namespace

std::expected<void, std::string> create_transcriptions_fts(sqlite3* connection) {
    auto probe = Statement::prepare(connection, k_fts_exists);
    if (!probe) return std::unexpected(probe.error());
    auto existed = probe->step();
    if (!existed) return std::unexpected(existed.error());
    if (auto created = execute(connection, k_create_fts); !created) return created;
    if (*existed) return {};
    // A file from before the index: its rows have no entries yet.
    return execute(connection, k_rebuild);
}

std::expected<void, std::string> create_fts_insert_trigger(sqlite3* connection) {
    return execute(connection, k_insert_trigger);
}

std::expected<void, std::string> create_fts_delete_trigger(sqlite3* connection) {
    return execute(connection, k_delete_trigger);
}

std::expected<void, std::string> create_fts_update_trigger(sqlite3* connection) {
    return execute(connection, k_update_trigger);
}

std::string fts_phrase(std::string_view query) {
    std::string phrase = "\"";
    for (char c : query) {
        phrase += c;
        if (c == '"') phrase += '"';
    }
    phrase += '"';
    return phrase;
}

std::expected<std::vector<Transcription>, std::string> search_transcriptions(DbState& state,
                                                                             std::string_view user_id,
                                                                             std::string_view query,
                                                                             std::int32_t limit) {
    auto lock = acquire(state);
    if (!lock) return std::unexpected(lock.error());
    const std::string pattern = fmt::format("%{}%", query);
    {
        auto statement = Statement::prepare(lock->connection(), fts_sql());
        if (!statement) return fail("Failed to prepare FTS query", statement.error());
        auto bound = statement->bind_all(user_id, fts_phrase(query), pattern, limit);
        if (bound) {
            auto rows = collect_rows(*statement, transcription_from_row);
            if (!rows) return fail("Failed to collect FTS results", rows.error());
            return rows;
        }
    }
    // The phrase could not be handed to the index (for example a text over the binding limit): plain
    // substring matching over the same texts.
    auto statement = Statement::prepare(lock->connection(), fallback_sql());
    if (!statement) return fail("Failed to prepare fallback query", statement.error());
    auto bound = statement->bind_all(user_id, pattern, limit);
    if (!bound) return fail("Failed to execute fallback query", bound.error());
    auto rows = collect_rows(*statement, transcription_from_row);
    if (!rows) return fail("Failed to collect fallback results", rows.error());
    return rows;
}

}  // namespace voxlane::db
