// The kept sums and day counts against a plain recomputation over every row, after every kind of change a
// history sees, with the odd values that real files hold.
#include "db/history_totals.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "db/dashboard_stats.h"
#include "db/db_fixture.h"
#include "db/transcription_store.h"

namespace voxlane::db::testing {
namespace {

// The SQL literals a row's columns take: texts of every shape, durations that time and that do not,
// timestamps that date() reads, reads as "now", or cannot read.
const char* const k_texts[] = {"'one two three'", "'caf\xC3\xA9  ol\xC3\xA9'", "''", "' \n '", "x'6869'",
                               "'w w w w w w w'", "'\xFF broken utf8'"};
const char* const k_durations[] = {"NULL", "0", "-3", "61.5", "7", "9e999", "'text'", "0.1", "1e-3"};
const char* const k_timestamps[] = {"'2026-03-01T23:30:00-02:00'", "'2026-03-02T01:30:00Z'", "'now'", "'NOW'",
                                    "'not a time'", "'2026-03-05'", "'2460000.5'", "'2026-03-05T09:00:00.000Z'"};
const char* const k_users[] = {"'u1'", "'u2'"};

class HistoryTotalsTest : public DbTest {
  protected:
    // Both users' figures, kept and recomputed from every row, must be equal to the last bit.
    void compare(const std::string& step) {
        auto lock = state().lock();
        ASSERT_TRUE(lock.has_value());
        sqlite3* db = lock->connection();
        for (const char* user : {"u1", "u2"}) {
            auto rows = texts_and_durations(db, user);
            ASSERT_TRUE(rows.has_value()) << rows.error();
            HistoryTotals plain;
            for (const auto& row : *rows) {
                const auto words = count_words(row.text);
                plain.words += words;
                if (row.duration_seconds && std::isfinite(*row.duration_seconds) && *row.duration_seconds > 0) {
                    plain.timed_words += words;
                    plain.minutes += *row.duration_seconds / 60.0;
                }
            }
            auto kept = history_totals(db, user);
            ASSERT_TRUE(kept.has_value()) << kept.error();
            EXPECT_EQ(kept->words, plain.words) << user << " after " << step;
            EXPECT_EQ(kept->timed_words, plain.timed_words) << user << " after " << step;
            EXPECT_EQ(kept->minutes, plain.minutes) << user << " after " << step;
            auto days = kept_active_days(db, user);
            ASSERT_TRUE(days.has_value()) << days.error();
            EXPECT_EQ(*days, count_active_days(db, user).value()) << user << " after " << step;
        }
    }
};

TEST_F(HistoryTotalsTest, KeptFiguresEqualAPlainRecomputationAfterEveryChange) {
    std::mt19937 rng(11);
    auto any = [&](const auto& values) { return values[rng() % std::size(values)]; };
    int next_id = 0;
    for (int step = 0; step < 300; ++step) {
        // Changes pick one of the ids given so far (rows deleted since are simply not found).
        const int op = next_id == 0 ? 0 : static_cast<int>(rng() % 100);
        const std::string some = fmt::format("'t{}'", next_id == 0 ? 0 : rng() % next_id);
        std::string sql;
        if (op < 40) {
            sql = fmt::format(
                "INSERT INTO transcriptions (id, user_id, raw_text, formatted_text, timestamp, duration_seconds) "
                "VALUES ('t{}', {}, 'r', {}, {}, {})",
                next_id++, any(k_users), any(k_texts), any(k_timestamps), any(k_durations));
        } else if (op < 50) {  // a save over an existing id, as the save command writes it
            sql = fmt::format(
                "INSERT INTO transcriptions (id, user_id, raw_text, formatted_text, timestamp, duration_seconds) "
                "VALUES ({}, 'u1', 'r', {}, {}, {}) ON CONFLICT(id) DO UPDATE SET "
                "formatted_text = excluded.formatted_text, timestamp = excluded.timestamp, "
                "duration_seconds = excluded.duration_seconds WHERE transcriptions.user_id = excluded.user_id",
                some, any(k_texts), any(k_timestamps), any(k_durations));
        } else if (op < 55) {  // an insert-or-replace, which deletes the old row first
            sql = fmt::format(
                "INSERT OR REPLACE INTO transcriptions (id, user_id, raw_text, formatted_text, timestamp) "
                "VALUES ({}, {}, 'r', {}, {})",
                some, any(k_users), any(k_texts), any(k_timestamps));
        } else if (op < 62) {
            sql = fmt::format("UPDATE transcriptions SET duration_seconds = {} WHERE id = {}", any(k_durations),
                              some);
        } else if (op < 68) {
            sql = fmt::format("UPDATE transcriptions SET formatted_text = {}, timestamp = {} WHERE id = {}",
                              any(k_texts), any(k_timestamps), some);
        } else if (op < 72) {
            sql = fmt::format("UPDATE transcriptions SET user_id = {} WHERE id = {}", any(k_users), some);
        } else if (op < 80) {  // changes that touch none of the figures' columns
            sql = fmt::format("UPDATE transcriptions SET paste_count = paste_count + 1, edited_text = 'e' "
                              "WHERE id = {}",
                              some);
        } else if (op < 97) {
            sql = fmt::format("DELETE FROM transcriptions WHERE id = {}", some);
        } else {
            sql = fmt::format("DELETE FROM transcriptions WHERE user_id = {}", any(k_users));
        }
        exec(sql);
        // The figures are asked for now and then, so that the kept sums are both fresh and stale.
        if (rng() % 3 == 0 || step % 50 == 49) compare(sql);
        if (HasFatalFailure()) return;
    }
}

TEST_F(HistoryTotalsTest, AFileWithHistoryButNoKeptFiguresGainsThemAtStart) {
    exec("INSERT INTO transcriptions (id, user_id, raw_text, formatted_text, timestamp, duration_seconds) "
         "VALUES ('a', 'u1', 'r', 'three words here', '2026-03-01T10:00:00Z', 30), "
         "('b', 'u1', 'r', 'two words', '2026-03-02T10:00:00Z', NULL)");
    // As a file of an earlier version has it: the rows, but no kept figures.
    exec("DROP TABLE transcription_days; DROP TABLE transcription_totals");
    auto reopened = init_database_in(db_path().parent_path());
    ASSERT_TRUE(reopened.has_value()) << reopened.error();
    DbState again(std::move(*reopened));
    auto stats = get_dashboard_stats(again, "u1");
    ASSERT_TRUE(stats.has_value()) << stats.error();
    EXPECT_EQ(*stats, (DashboardStats{2, 5, 6}));
}

}  // namespace
}  // namespace voxlane::db::testing
