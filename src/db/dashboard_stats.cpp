#include "db/dashboard_stats.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "db/history_totals.h"
#include "db/settings_store.h"
#include "db/transcription_store.h"
#include "db/unicode_text.h"
#include "framework/json_input.h"

namespace voxlane::db {

namespace {

// Shortest text that reads back as the same double, always with a fraction part or an exponent.
std::string format_minutes(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, end);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

std::uint64_t to_speed(double words_per_minute) {
    const double rounded = std::round(words_per_minute);
    if (!(rounded > 0)) return 0;
    if (rounded >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(rounded);
}

}  // namespace

std::uint64_t count_words(std::string_view text) {
    std::uint64_t words = 0;
    bool in_word = false;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        char32_t c = *p;
        int length = 1;
        if (c >= 0xF0) {
            length = 4;
            c &= 0x07;
        } else if (c >= 0xE0) {
            length = 3;
            c &= 0x0F;
        } else if (c >= 0xC0) {
            length = 2;
            c &= 0x1F;
        }
        for (int i = 1; i < length && p + i < end; ++i) c = (c << 6) | (p[i] & 0x3F);
        p += length;
        const bool space = is_white_space(c);
        if (!space && !in_word) ++words;
        in_word = !space;
    }
    return words;
}

std::string format_permanent_stats(const PermanentStats& s) {
    return fmt::format("[{},{},{},{},{}]", s.total_words, s.days_active, s.avg_wpm, s.timed_words,
                       format_minutes(s.minutes));
}

PermanentStats parse_permanent_stats(std::string_view text) {
    const auto parsed = framework::parse_json_input(text);
    if (!parsed || !parsed->is_array() || parsed->size() != 5) return {};
    const auto& json = *parsed;
    for (int i = 0; i < 4; ++i) {
        if (!json[i].is_number_unsigned()) return {};
    }
    if (!json[4].is_number()) return {};
    return {json[0].get<std::uint64_t>(), json[1].get<std::uint64_t>(), json[2].get<std::uint64_t>(),
            json[3].get<std::uint64_t>(), json[4].get<double>()};
}

std::expected<DashboardStats, std::string> get_dashboard_stats(DbState& state, std::string_view user_id) {
    auto lock = acquire(state);
    if (!lock) return std::unexpected(lock.error());
    sqlite3* db = lock->connection();
    const std::string key = fmt::format("permanent_stats_{}", user_id);

    PermanentStats kept;
    if (auto value = read_setting(db, key); value && *value) kept = parse_permanent_stats(**value);
    auto live_days = kept_active_days(db, user_id);
    if (!live_days) live_days = count_active_days(db, user_id);

    // The kept totals answer in a few small reads; should reading them fail, every row is read and counted
    // here, which gives the same figures.
    auto live = history_totals(db, user_id);
    if (!live) {
        auto rows = texts_and_durations(db, user_id);
        if (!rows) return std::unexpected(rows.error());
        live = HistoryTotals{};
        for (const auto& row : *rows) add_to_totals(*live, row.text, row.duration_seconds);
    }
    const std::uint64_t live_words = live->words, live_timed_words = live->timed_words;
    const double live_minutes = live->minutes;

    const std::uint64_t total = std::max(kept.total_words, live_words);
    const std::uint64_t days = live_days && *live_days > 0
                                   ? std::max(kept.days_active, static_cast<std::uint64_t>(*live_days))
                                   : kept.days_active;
    // Speed comes from one pair of words and minutes: the live pair while it holds at least the kept timed
    // words, else the kept pair. Mixing the larger words of one with the larger minutes of the other gives a
    // speed that neither history had.
    const bool live_pair = live_timed_words >= kept.timed_words;
    const std::uint64_t timed_words = live_pair ? live_timed_words : kept.timed_words;
    const double minutes = live_pair ? live_minutes : kept.minutes;
    const std::uint64_t speed =
        minutes > 0 ? to_speed(static_cast<double>(timed_words) / minutes) : kept.avg_wpm;

    if (live_timed_words > kept.timed_words || days > kept.days_active || live_words > kept.total_words) {
        (void)replace_setting_value(db, key,
                                    format_permanent_stats({total, days, speed, timed_words, minutes}));
    }
    return DashboardStats{days, total, speed};
}

}  // namespace voxlane::db
