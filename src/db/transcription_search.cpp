#include "db/transcription_search.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "db/phrase_match.h"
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

// Each app-name member as the match above reads it, indexed per user with the newest first, so that a
// search finds the few distinct names of a user and then the newest rows of each matching name.
constexpr std::string_view k_app_members[] = {"app_name", "detected_app_name"};

std::string app_member(std::string_view member) {
    return fmt::format("(CASE WHEN json_valid(app_context) THEN json_extract(app_context, '$.{}') END)", member);
}

std::string app_index_sql(std::string_view member) {
    return fmt::format("CREATE INDEX IF NOT EXISTS idx_transcriptions_{0} ON transcriptions(user_id, {1}, "
                       "timestamp DESC)",
                       member, app_member(member));
}

// The distinct values of one member among the user's rows (one index seek each) that match the pattern.
std::string app_names_sql(std::string_view member) {
    const auto value = app_member(member);
    return fmt::format(
        "WITH RECURSIVE names(v) AS ("
        "SELECT (SELECT min({0}) FROM transcriptions WHERE user_id = ?1) "
        "UNION ALL SELECT (SELECT min({0}) FROM transcriptions WHERE user_id = ?1 AND {0} > names.v) "
        "FROM names WHERE names.v IS NOT NULL) "
        "SELECT v FROM names WHERE v IS NOT NULL AND v LIKE ?2",
        value);
}

std::string app_rows_sql(std::string_view member) {
    return fmt::format("SELECT rowid, timestamp FROM transcriptions WHERE user_id = ?1 AND {} = ?2 "
                       "ORDER BY timestamp DESC LIMIT ?3",
                       app_member(member));
}

// Index first: the rows the index finds for the phrase and the app-name candidates, looked up by rowid and
// sorted. For a phrase of few rows.
std::string index_first_sql() {
    return fmt::format(
        "SELECT {} FROM transcriptions WHERE rowid IN ("
        "SELECT rowid FROM transcriptions WHERE +user_id = ?1 AND rowid IN ("
        "SELECT rowid FROM transcriptions_fts WHERE transcriptions_fts MATCH ?2 "
        "UNION ALL SELECT value FROM json_each(?3)) ORDER BY timestamp DESC LIMIT ?4) "
        "ORDER BY timestamp DESC",
        TRANSCRIPTION_COLUMNS);
}

// Newest first: the user's rows in order, each tested against the phrase, until the limit is reached. For
// a phrase of many rows, whose index entries alone would take longer to read than the rows it needs.
std::string newest_first_sql() {
    return fmt::format(
        "SELECT {} FROM transcriptions INDEXED BY idx_transcriptions_user_timestamp WHERE user_id = ?1 AND ("
        "voxlane_phrase_match(?2, raw_text, formatted_text, edited_text) "
        "OR rowid IN (SELECT value FROM json_each(?3))) ORDER BY timestamp DESC LIMIT ?4",
        TRANSCRIPTION_COLUMNS);
}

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

std::expected<void, std::string> create_search_indexes(sqlite3* connection) {
    for (auto member : k_app_members) {
        if (auto created = execute(connection, app_index_sql(member).c_str()); !created) return created;
    }
    // Without the phrase test every search takes the plain statement, which finds the same rows.
    (void)register_phrase_match(connection);
    return {};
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

namespace {

using Rows = std::expected<std::vector<Transcription>, std::string>;

// The rowids of the newest `limit` rows (all with a negative limit) among the user's rows whose app names
// match the pattern, as a JSON array: any row that the app-name match adds to a result is among them. Each
// distinct name of the user is matched once, then its newest rows are read from its index.
std::optional<std::string> app_candidates(sqlite3* db, std::string_view user_id, const std::string& pattern,
                                          std::int32_t limit) {
    std::vector<std::pair<std::string, std::int64_t>> found;
    bool all_text = true;
    for (auto member : k_app_members) {
        auto names = Statement::prepare(db, app_names_sql(member));
        if (!names || !names->bind_all(user_id, pattern)) return std::nullopt;
        std::optional<std::expected<Statement, std::string>> rows;
        for (;;) {
            auto more = names->step();
            if (!more) return std::nullopt;
            if (!*more) break;
            if (!rows) rows = Statement::prepare(db, app_rows_sql(member));
            if (!*rows) return std::nullopt;
            sqlite3_reset((*rows)->handle());
            if (!(*rows)->bind_text(1, user_id) || !(*rows)->bind_int64(3, limit) ||
                sqlite3_bind_value((*rows)->handle(), 2, sqlite3_column_value(names->handle(), 0)) != SQLITE_OK) {
                return std::nullopt;
            }
            for (;;) {
                auto row = (*rows)->step();
                if (!row) return std::nullopt;
                if (!*row) break;
                all_text = all_text && (*rows)->column_type(1) == SQLITE_TEXT;
                const auto* timestamp = reinterpret_cast<const char*>(sqlite3_column_text((*rows)->handle(), 1));
                found.emplace_back(
                    std::string(timestamp ? timestamp : "",
                                static_cast<std::size_t>(sqlite3_column_bytes((*rows)->handle(), 1))),
                    sqlite3_column_int64((*rows)->handle(), 0));
            }
        }
    }
    // Only the newest `limit` of them (and any that share the last one's timestamp) can reach the result.
    // Text timestamps sort here as SQLite sorts them; any other kind keeps every candidate.
    if (all_text && limit >= 0 && found.size() > static_cast<std::size_t>(limit)) {
        // A row can come under both members: counted once.
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        found.erase(std::unique(found.begin(), found.end(),
                                [](const auto& a, const auto& b) { return a.second == b.second; }),
                    found.end());
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        std::size_t keep = static_cast<std::size_t>(limit);
        while (keep > 0 && keep < found.size() && found[keep].first == found[keep - 1].first) ++keep;
        found.resize(keep);
    }
    std::string ids = "[";
    for (const auto& [timestamp, id] : found) {
        if (ids.size() > 1) ids += ',';
        ids += std::to_string(id);
    }
    return ids + "]";
}

// Histories from this many rows on are sampled by their newest tenth when choosing the plan.
constexpr std::int64_t k_sampled_history = 20000;

// Whether the phrase is found in so many rows that walking the user's rows newest first reaches the limit
// sooner than reading the phrase's index entries: its rarest token, counted up to about the square root
// of limit times history, decides. A long history is judged by its newest tenth of rowids (the index
// seeks there directly), so that judging a frequent phrase does not cost a tenth of the search itself;
// the choice only changes the speed, never the rows.
bool walk_newest_first(sqlite3* db, std::string_view query, std::int32_t limit) {
    if (limit < 0) return false;
    auto tokens = phrase_tokens(db, query);
    if (!tokens || tokens->empty()) return false;
    auto last = Statement::prepare(db, "SELECT COALESCE(max(rowid), 0) FROM transcriptions");
    if (!last || !last->step().value_or(false)) return false;
    const std::int64_t newest = sqlite3_column_int64(last->handle(), 0);
    const double rows = static_cast<double>(newest);
    auto enough = static_cast<std::int64_t>(std::clamp(std::sqrt(2.0 * limit * rows), 16.0, 1e6));
    std::int64_t after = 0;
    if (newest >= k_sampled_history) {
        after = newest - newest / 10;
        enough = std::max<std::int64_t>(16, enough / 10);
    }
    auto count = Statement::prepare(db,
                                    "SELECT count(*) FROM (SELECT 1 FROM transcriptions_fts WHERE "
                                    "transcriptions_fts MATCH ?1 AND rowid > ?3 LIMIT ?2)");
    if (!count) return false;
    for (const auto& token : *tokens) {
        sqlite3_reset(count->handle());
        if (!count->bind_all(fts_phrase(token), enough, after) || !count->step().value_or(false)) return false;
        if (sqlite3_column_int64(count->handle(), 0) < enough) return false;
    }
    return true;
}

// The search without the plain statement's scan of every row of the user; none when it cannot run here
// (the caller then runs the plain statement, which answers the same).
std::optional<Rows> indexed_search(sqlite3* db, std::string_view user_id, std::string_view query,
                                   const std::string& pattern, std::int32_t limit, SearchPlan plan) {
    // The index reads a query only up to a NUL character, and an over-long pattern is an error the plain
    // statement reports: both stay with it.
    if (plan == SearchPlan::plain || limit == 0 || query.find('\0') != std::string_view::npos ||
        pattern.size() > static_cast<std::size_t>(sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1))) {
        return std::nullopt;
    }
    const auto candidates = app_candidates(db, user_id, pattern, limit);
    if (!candidates) return std::nullopt;
    const bool newest_first = plan == SearchPlan::newest_first ||
                              (plan == SearchPlan::automatic && walk_newest_first(db, query, limit));
    auto statement = Statement::prepare(db, newest_first ? newest_first_sql() : index_first_sql());
    if (!statement) return std::nullopt;
    const std::string phrase = newest_first ? std::string(query) : fts_phrase(query);
    if (!statement->bind_all(user_id, phrase, *candidates, limit)) return std::nullopt;
    auto rows = collect_rows(*statement, transcription_from_row);
    if (!rows) return fail("Failed to collect FTS results", rows.error());
    return rows;
}

}  // namespace

std::expected<std::vector<Transcription>, std::string> search_transcriptions(DbState& state,
                                                                             std::string_view user_id,
                                                                             std::string_view query,
                                                                             std::int32_t limit,
                                                                             SearchPlan plan) {
    auto lock = acquire(state);
    if (!lock) return std::unexpected(lock.error());
    sqlite3* db = lock->connection();
    const std::string pattern = fmt::format("%{}%", query);
    // A file whose tables the plain statement cannot be prepared or bound on cannot serve the indexed
    // search either: that one gives way, and the plain statement reports.
    if (auto found = indexed_search(db, user_id, query, pattern, limit, plan)) return std::move(*found);
    {
        auto statement = Statement::prepare(db, fts_sql());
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
    auto statement = Statement::prepare(db, fallback_sql());
    if (!statement) return fail("Failed to prepare fallback query", statement.error());
    auto bound = statement->bind_all(user_id, pattern, limit);
    if (!bound) return fail("Failed to execute fallback query", bound.error());
    auto rows = collect_rows(*statement, transcription_from_row);
    if (!rows) return fail("Failed to collect fallback results", rows.error());
    return rows;
}

}  // namespace voxlane::db
