/*
 * Checks the dashboard figures of one user before and after a single transcription is saved, and
 * the error when the user is missing. The figures come back as one object with a fixed key order.
 */
#include <gtest/gtest.h>

#include "db/ipc_fixture.h"

namespace voxlane::db::testing {
namespace {

class StatsCommandsTest : public IpcTest {};

TEST_F(StatsCommandsTest, AnswersTheFiguresAsAnObject) {
    // Without rows there is no speaking time to divide by, and the average is still 0.
    EXPECT_EQ(call("db_get_dashboard_stats", {{"userId", "u1"}}),
              R"(ok {"days_active":0,"total_words":0,"avg_wpm":0})");
    ASSERT_EQ(call("db_save_transcription",
                   {{"transcription", transcription("a", "u1", "one two three", "2026-01-01T00:00:00Z",
                                                    {{"duration_seconds", 30}})}}),
              "ok null");
    // 3 words in 30 seconds make 6 words a minute.
    EXPECT_EQ(call("db_get_dashboard_stats", {{"userId", "u1"}}),
              R"(ok {"days_active":1,"total_words":3,"avg_wpm":6})");
    EXPECT_EQ(
        call("db_get_dashboard_stats", Json::object()),
        "err invalid args `userId` for command `db_get_dashboard_stats`: command db_get_dashboard_stats "
        "missing required key userId");
}

}  // namespace
}  // namespace voxlane::db::testing
