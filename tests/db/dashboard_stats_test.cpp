/*
 * Checks the dashboard figures (active days, total words and words per minute) and the record of
 * them kept in the settings table. The figures come from a user's saved transcriptions combined
 * with that record, so they survive clearing the history. The fixture saves rows, asks for the
 * figures and then reads the record's raw text, which lets a test tell a right answer from a
 * needless write. Word counting and the record's text form are tested first without a database.
 */
#include "db/dashboard_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "db/db_fixture.h"
#include "db/settings_store.h"
#include "db/transcription_store.h"

namespace voxlane::db::testing {
namespace {

// Words are runs of characters between Unicode white space, so multi-byte spaces separate them
// while punctuation and the zero-width space do not.
TEST(WordCount, TableOfTexts) {
    struct Case {
        std::string text;
        std::uint64_t words;
    } cases[] = {
        {"", 0},
        {" \n\t \r\n ", 0},
        {"two    words", 2},
        {"two\xC2\xA0words", 2},              // no-break space
        {"well-known, words", 2},             // punctuation joins
        {"ideographic\xE3\x80\x80space", 2},  // U+3000
        {"zero\xE2\x80\x8Bwidth", 1},         // U+200B is not White_Space
        {"caf\xC3\xA9 ol\xC3\xA9", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(count_words(c.text), c.words) << c.text;
}

TEST(PermanentStatsText, WrittenAndReadBack) {
    // The order is total words, active days, average speed, timed words, minutes. The speed fits
    // the last two: 1100 / 9.5 is 115.8, rounded to 116.
    EXPECT_EQ(format_permanent_stats({1200, 5, 116, 1100, 9.5}), "[1200,5,116,1100,9.5]");
    // Whole minutes keep their ".0", so the last item is always written as a real number.
    EXPECT_EQ(format_permanent_stats({1, 1, 1, 1, 3.0}), "[1,1,1,1,3.0]");
    const auto kept = parse_permanent_stats(" [1200,5,116,1100,9.5] ");
    EXPECT_EQ(kept.total_words, 1200u);
    EXPECT_EQ(kept.timed_words, 1100u);
    EXPECT_EQ(kept.minutes, 9.5);
    // Too few or too many items, a fraction or a negative where a count belongs, text for a
    // number, and text that is no array: each rejects the whole record and gives zeros, not the
    // items that could be read.
    for (const char* bad : {"[10,1,5,10]", "[12.5,1,1,1,1]", "[-1,1,1,1,1]", "[1,1,1,1,1,1]",
                            "[1,1,1,1,\"x\"]", "{}", "junk", ""}) {
        const auto zero = parse_permanent_stats(bad);
        EXPECT_EQ(zero.total_words + zero.days_active + zero.avg_wpm + zero.timed_words, 0u) << bad;
        EXPECT_EQ(zero.minutes, 0.0) << bad;
    }
}

class DashboardStatsTest : public DbTest {
  protected:
    // Without a duration the row counts towards words and days but not towards speed. The default
    // time puts rows on one day unless a test says otherwise.
    void add(const std::string& id, const std::string& text, std::optional<double> seconds,
             const std::string& timestamp = "2026-03-01T10:00:00.000Z", const std::string& user = "u1") {
        Transcription t;
        t.id = id;
        t.user_id = user;
        t.raw_text = text;
        t.formatted_text = text;
        t.timestamp = timestamp;
        t.duration_seconds = seconds;
        ASSERT_TRUE(save_transcription(state(), t).has_value());
    }
    // The trailing space adds no word, so n is the exact count.
    static std::string words(int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += "w ";
        return text;
    }
    // A failed call is reported with its error and then read as zeros, so the caller's own
    // comparison still runs.
    DashboardStats stats(const std::string& user = "u1") {
        auto s = get_dashboard_stats(state(), user);
        EXPECT_TRUE(s.has_value()) << s.error();
        return s.value_or(DashboardStats{});
    }
    // Nothing means no record has been written for the user, which is different from a record of
    // zeros.
    std::optional<std::string> kept(const std::string& user = "u1") {
        return get_setting(state(), "permanent_stats_" + user).value();
    }
};

TEST_F(DashboardStatsTest, EmptyHistoryGivesZerosAndWritesNothing) {
    EXPECT_EQ(stats(), (DashboardStats{0, 0, 0}));
    EXPECT_EQ(kept(), std::nullopt);
}

TEST_F(DashboardStatsTest, FixedHistoryAndMarksThatDoNotFall) {
    add("a", words(100), 60, "2026-03-01T23:30:00-02:00");  // 2026-03-02 01:30 UTC
    add("b", words(50), 60, "2026-03-02T01:30:00Z");
    add("c", words(10), std::nullopt, "2026-03-05T09:00:00Z");
    add("d", words(5), 0, "not a time");
    add("other", words(1000), 1, "2026-03-09T00:00:00Z", "u2");
    // Rows a and b fall on the same UTC day and c on another; d has no readable time, so there are
    // 2 days. Words are 100 + 50 + 10 + 5 = 165. Only a and b have a usable duration: 150 words
    // over 2 minutes is 75.
    EXPECT_EQ(stats(), (DashboardStats{2, 165, 75}));
    EXPECT_EQ(kept(), "[165,2,75,150,2.0]");

    ASSERT_TRUE(clear_transcriptions(state(), "u1").has_value());
    EXPECT_EQ(stats(), (DashboardStats{2, 165, 75})) << "kept marks after the history is gone";
    EXPECT_EQ(kept(), "[165,2,75,150,2.0]") << "nothing written when nothing grew";
    // The other user's 1000 words in one second give 60000 a minute, untouched by clearing the
    // first user's rows.
    EXPECT_EQ(stats("u2"), (DashboardStats{1, 1000, 60000}));

    // A new, faster history that has not yet caught up with the kept timed words: the speed stays the
    // kept pair's (150 words over 2 minutes), not the kept words over the live minutes.
    add("e", words(10), 600, "2026-03-10T00:00:00Z");
    // The live history is 10 timed words over 10 minutes. Dividing the kept 150 words by those 10
    // minutes would give 15.
    EXPECT_EQ(stats(), (DashboardStats{2, 165, 75}));
}

TEST_F(DashboardStatsTest, SpeedRoundingAndMinutesOnlyGrowth) {
    add("a", words(45), 30);
    EXPECT_EQ(stats().avg_wpm, 90u);
    ASSERT_TRUE(clear_transcriptions(state(), "u1").has_value());
    // Clearing the history is not enough for a fresh start, since the kept record would hold the
    // speed up.
    ASSERT_TRUE(delete_setting(state(), "permanent_stats_u1").has_value());
    add("b", words(5), 120);  // 2.5 words per minute
    EXPECT_EQ(stats().avg_wpm, 3u) << "halves round away from zero";
    const auto before = kept();
    // No words and the same day as b, so neither words nor days change and the total becomes 5
    // words over 4 minutes, 1.25 rounded down.
    add("c", "", 120, "2026-03-01T11:00:00.000Z");  // only the minutes grow
    EXPECT_EQ(stats().avg_wpm, 1u) << "5 words over 4 minutes";
    EXPECT_EQ(kept(), before) << "a change of minutes alone writes nothing";
}

TEST_F(DashboardStatsTest, NonFiniteDurationsNeverBecomeMarks) {
    add("a", words(10), 60);
    add("inf", words(10), std::numeric_limits<double>::infinity());
    // The infinite row adds its 10 words to the total but stays out of the timed words and
    // minutes, so the speed is 10 over 1 rather than 20 over infinity.
    EXPECT_EQ(stats(), (DashboardStats{1, 20, 10}));
    EXPECT_EQ(kept(), "[20,1,10,10,1.0]");
}

TEST_F(DashboardStatsTest, MalformedKeptRecordIsReplaced) {
    ASSERT_TRUE(set_setting(state(), "permanent_stats_u1", "[10,1,5,10]").has_value());
    add("a", words(3), 60);
    // The four-item record reads as zeros, so its 10 words do not hold the new total of 3 up.
    EXPECT_EQ(stats(), (DashboardStats{1, 3, 3}));
    EXPECT_EQ(kept(), "[3,1,3,3,1.0]");
    EXPECT_EQ(scalar("SELECT updated_at IS NOT NULL FROM local_settings WHERE key = 'permanent_stats_u1'"),
              "1");
}

TEST_F(DashboardStatsTest, PoisonedLock) {
    // Makes every later attempt to take the lock fail. The error is returned to the caller, not
    // turned into zeros, which would look like an empty history.
    poison();
    EXPECT_EQ(get_dashboard_stats(state(), "u1").error(),
              "Failed to acquire database lock: poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace voxlane::db::testing
