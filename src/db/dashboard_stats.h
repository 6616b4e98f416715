// The dashboard's figures for one user: days active, words and words per minute, never below the
// high-water marks kept in the settings table under "permanent_stats_{userId}".
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "db/db_state.h"

namespace voxlane::db {

struct DashboardStats {
    std::uint64_t days_active = 0;
    std::uint64_t total_words = 0;
    std::uint64_t avg_wpm = 0;
    bool operator==(const DashboardStats&) const = default;
};

// The kept marks: [total words, days, words per minute, timed words, minutes].
struct PermanentStats {
    std::uint64_t total_words = 0;
    std::uint64_t days_active = 0;
    std::uint64_t avg_wpm = 0;
    std::uint64_t timed_words = 0;
    double minutes = 0;
};

// Words: maximal runs of characters without the Unicode White_Space property.
[[nodiscard]] std::uint64_t count_words(std::string_view text);
// The kept record's text, e.g. [1200,5,116,1100,9.5]; five zeros for anything malformed.
[[nodiscard]] std::string format_permanent_stats(const PermanentStats& stats);
[[nodiscard]] PermanentStats parse_permanent_stats(std::string_view text);

// Computes the figures under one hold of the lock and keeps new marks. Errors:
// "Failed to acquire database lock: {}", "Failed to prepare query: {}", "Failed to execute query: {}".
[[nodiscard]] std::expected<DashboardStats, std::string> get_dashboard_stats(DbState& state,
                                                                             std::string_view user_id);

}  // namespace voxlane::db
