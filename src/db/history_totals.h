// Running figures of the history kept beside it, so that the dashboard reads a few small rows instead of
// every transcription: `transcription_totals` holds each user's word and minute sums up to a rowid (rows
// added later are added on; a change to an earlier row drops the sums), `transcription_days` the number of
// rows per user and UTC day. Triggers on `transcriptions` keep both in step; they use only SQLite's own
// functions, so that any program that opens the file can still write it.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace voxlane::db {

// Start-up step (error: SQLite's message). A file that lacks the tables gets them filled from its rows,
// together with their triggers, in one transaction.
[[nodiscard]] std::expected<void, std::string> create_history_totals(sqlite3* connection);

struct HistoryTotals {
    std::uint64_t words = 0;
    // Words and minutes of the rows with a finite duration above zero; the minutes added up in row order.
    std::uint64_t timed_words = 0;
    double minutes = 0;
};

// Adds one row's formatted text and duration: its words always, its words and minutes as timed only with a
// real, finite duration above zero (NaN or infinity must never become a kept mark).
void add_to_totals(HistoryTotals& totals, std::string_view text, std::optional<double> duration_seconds);

// On a held connection: the kept sums with the user's rows added since, exactly as reading every row's
// formatted text and duration in rowid order gives them (rows whose values cannot be read count nothing);
// keeps the new sums. Error: SQLite's message.
[[nodiscard]] std::expected<HistoryTotals, std::string> history_totals(sqlite3* connection,
                                                                       std::string_view user_id);

// The number of distinct UTC days of the user's timestamps, as COUNT(DISTINCT date(timestamp)) gives it.
// Error: SQLite's message.
[[nodiscard]] std::expected<std::int64_t, std::string> kept_active_days(sqlite3* connection,
                                                                        std::string_view user_id);

}  // namespace voxlane::db
