#include "db/history_totals.h"

#include <fmt/format.h>

#include <cmath>

#include "db/dashboard_stats.h"
#include "db/sqlite.h"

namespace voxlane::db {

namespace {

// A row's UTC day as date() reads its timestamp. date() reads the text "now" (in any letter case) as the
// current moment, so such a row is kept under the marker 'now' and takes the day of the question.
constexpr std::string_view k_day_of =
    "(CASE WHEN lower(CAST({0}.timestamp AS TEXT)) = 'now' THEN 'now' ELSE date({0}.timestamp) END)";

std::string day_of(std::string_view row) { return fmt::format(fmt::runtime(k_day_of), row); }

// No NOT NULL here: a trigger that fails would make the user's own save fail.
//
// One row per user: the sums over the user's rows up to rowid `last_tid`, added up in rowid order. A row
// added later continues the sums; a change to a row the sums already hold drops them, and the next call
// adds up every row again.
constexpr const char* k_create_totals =
    "CREATE TABLE IF NOT EXISTS transcription_totals (\n"
    "    user_id TEXT PRIMARY KEY,\n"
    "    words INTEGER,\n"
    "    timed_words INTEGER,\n"
    "    minutes REAL,\n"
    "    last_tid INTEGER\n"
    ")";
constexpr const char* k_totals_triggers =
    "CREATE TRIGGER IF NOT EXISTS transcription_totals_ai AFTER INSERT ON transcriptions BEGIN\n"
    "    DELETE FROM transcription_totals WHERE user_id = NEW.user_id AND last_tid >= NEW.rowid;\n"
    "END;\n"
    "CREATE TRIGGER IF NOT EXISTS transcription_totals_ad AFTER DELETE ON transcriptions BEGIN\n"
    "    DELETE FROM transcription_totals WHERE user_id = OLD.user_id AND last_tid >= OLD.rowid;\n"
    "END;\n"
    "CREATE TRIGGER IF NOT EXISTS transcription_totals_au AFTER UPDATE ON transcriptions\n"
    "WHEN OLD.rowid IS NOT NEW.rowid OR OLD.user_id IS NOT NEW.user_id\n"
    "    OR OLD.formatted_text IS NOT NEW.formatted_text OR OLD.duration_seconds IS NOT NEW.duration_seconds\n"
    "BEGIN\n"
    "    DELETE FROM transcription_totals WHERE user_id = OLD.user_id AND last_tid >= OLD.rowid;\n"
    "    DELETE FROM transcription_totals WHERE user_id = NEW.user_id AND last_tid >= NEW.rowid;\n"
    "END";

constexpr const char* k_create_days =
    "CREATE TABLE IF NOT EXISTS transcription_days (\n"
    "    user_id TEXT,\n"
    "    day TEXT,\n"
    "    rows INTEGER,\n"
    "    PRIMARY KEY (user_id, day)\n"
    ")";

std::string fill_days_sql() {
    return fmt::format(
        "INSERT INTO transcription_days (user_id, day, rows) SELECT user_id, day, count(*) FROM "
        "(SELECT user_id, {} AS day FROM transcriptions AS t) WHERE day IS NOT NULL GROUP BY user_id, day",
        day_of("t"));
}

std::string count_day_sql(std::string_view row) {
    return fmt::format(
        "    INSERT INTO transcription_days (user_id, day, rows) SELECT {0}.user_id, {1}, 1 WHERE {1} IS NOT NULL\n"
        "    ON CONFLICT (user_id, day) DO UPDATE SET rows = rows + 1;\n",
        row, day_of(row));
}

std::string uncount_day_sql(std::string_view row) {
    return fmt::format(
        "    UPDATE transcription_days SET rows = rows - 1 WHERE user_id = {0}.user_id AND day = {1};\n"
        "    DELETE FROM transcription_days WHERE user_id = {0}.user_id AND day = {1} AND rows <= 0;\n",
        row, day_of(row));
}

std::string days_triggers_sql() {
    return fmt::format(
        "CREATE TRIGGER IF NOT EXISTS transcription_days_ai AFTER INSERT ON transcriptions BEGIN\n{0}END;\n"
        "CREATE TRIGGER IF NOT EXISTS transcription_days_ad AFTER DELETE ON transcriptions BEGIN\n{1}END;\n"
        "CREATE TRIGGER IF NOT EXISTS transcription_days_au AFTER UPDATE ON transcriptions\n"
        "WHEN OLD.user_id IS NOT NEW.user_id OR OLD.timestamp IS NOT NEW.timestamp BEGIN\n{1}{0}END",
        count_day_sql("NEW"), uncount_day_sql("OLD"));
}

constexpr std::string_view k_read_totals =
    "SELECT words, timed_words, minutes, last_tid FROM transcription_totals WHERE user_id = ?1";
constexpr std::string_view k_rows_after =
    "SELECT rowid, formatted_text, duration_seconds FROM transcriptions WHERE user_id = ?1 AND rowid > ?2 "
    "ORDER BY rowid";
constexpr std::string_view k_store_totals =
    "INSERT OR REPLACE INTO transcription_totals (user_id, words, timed_words, minutes, last_tid) "
    "VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr std::string_view k_days =
    "SELECT count(DISTINCT CASE WHEN day = 'now' THEN date('now') ELSE day END) FROM transcription_days "
    "WHERE user_id = ?1 AND rows > 0";

bool table_exists(sqlite3* connection, const char* name) {
    auto probe = Statement::prepare(connection, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    if (!probe || !probe->bind_all(name)) return false;
    return probe->step().value_or(false);
}

std::expected<void, std::string> run_in_transaction(sqlite3* connection, const auto& body) {
    if (auto begun = execute(connection, "SAVEPOINT history_totals"); !begun) return begun;
    auto done = body();
    if (!done) {
        (void)execute(connection, "ROLLBACK TO history_totals");
        (void)execute(connection, "RELEASE history_totals");
        return done;
    }
    return execute(connection, "RELEASE history_totals");
}

struct KeptTotals {
    HistoryTotals sums;
    std::int64_t last_tid = 0;
};

// The user's kept sums; zeros up to rowid 0 when there are none or they are not of their kinds.
KeptTotals read_totals(sqlite3* connection, std::string_view user_id) {
    auto statement = Statement::prepare(connection, k_read_totals);
    if (!statement || !statement->bind_all(user_id) || !statement->step().value_or(false)) return {};
    auto* s = statement->handle();
    if (sqlite3_column_type(s, 0) != SQLITE_INTEGER || sqlite3_column_type(s, 1) != SQLITE_INTEGER ||
        sqlite3_column_type(s, 2) != SQLITE_FLOAT || sqlite3_column_type(s, 3) != SQLITE_INTEGER) {
        return {};
    }
    return {{static_cast<std::uint64_t>(sqlite3_column_int64(s, 0)),
             static_cast<std::uint64_t>(sqlite3_column_int64(s, 1)), sqlite3_column_double(s, 2)},
            sqlite3_column_int64(s, 3)};
}

}  // namespace

std::expected<void, std::string> create_history_totals(sqlite3* connection) {
    const bool had_days = table_exists(connection, "transcription_days");
    // The day table, its first filling and the triggers go in together: a start interrupted half-way must
    // not leave a table that misses rows. The sums need no filling: without a row they are added up anew.
    return run_in_transaction(connection, [&]() -> std::expected<void, std::string> {
        for (const char* sql : {k_create_totals, k_create_days}) {
            if (auto done = execute(connection, sql); !done) return done;
        }
        if (!had_days) {
            if (auto done = execute(connection, fill_days_sql().c_str()); !done) return done;
        }
        if (auto done = execute(connection, k_totals_triggers); !done) return done;
        return execute(connection, days_triggers_sql().c_str());
    });
}

void add_to_totals(HistoryTotals& totals, std::string_view text, std::optional<double> duration_seconds) {
    const auto words = count_words(text);
    totals.words += words;
    if (duration_seconds && std::isfinite(*duration_seconds) && *duration_seconds > 0) {
        totals.timed_words += words;
        totals.minutes += *duration_seconds / 60.0;
    }
}

std::expected<HistoryTotals, std::string> history_totals(sqlite3* connection, std::string_view user_id) {
    KeptTotals kept = read_totals(connection, user_id);
    auto rows = Statement::prepare(connection, k_rows_after);
    if (!rows) return std::unexpected(rows.error());
    if (auto bound = rows->bind_all(user_id, kept.last_tid); !bound) return std::unexpected(bound.error());
    const std::int64_t before = kept.last_tid;
    for (;;) {
        auto more = rows->step();
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
        kept.last_tid = sqlite3_column_int64(rows->handle(), 0);
        auto text = rows->text(1);
        auto duration = rows->optional_real(2);
        // A row whose values cannot be read is left out of the figures.
        if (!text || !duration) continue;
        add_to_totals(kept.sums, *text, *duration);
    }
    if (kept.last_tid != before) {
        // Kept for the next call; a file that cannot be written only makes the next call add up again.
        auto store = Statement::prepare(connection, k_store_totals);
        if (store) {
            (void)store->run_with(user_id, static_cast<std::int64_t>(kept.sums.words),
                                  static_cast<std::int64_t>(kept.sums.timed_words), kept.sums.minutes,
                                  kept.last_tid);
        }
    }
    return kept.sums;
}

std::expected<std::int64_t, std::string> kept_active_days(sqlite3* connection, std::string_view user_id) {
    return query_int64(connection, k_days, user_id);
}

}  // namespace voxlane::db
