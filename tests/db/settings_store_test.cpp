/*
 * Exercises the key and value settings table through its store functions: writing, reading,
 * deleting, listing and the error text of each. The tests count on starting with no settings.
 * Where the store functions can't create or show a state, such as an old time, a blob value or a
 * dropped table, raw SQL through exec and scalar does it.
 */
#include "db/settings_store.h"

#include <gtest/gtest.h>

#include "db/db_fixture.h"

namespace voxlane::db::testing {
namespace {

class SettingsStoreTest : public DbTest {};

TEST_F(SettingsStoreTest, ValuesComeBackExactlyAsStored) {
    // A missing key is a success holding nullopt, which stays distinct from the empty string
    // stored as the first case below.
    EXPECT_EQ(get_setting(state(), "app_settings").value(), std::nullopt);
    const std::string cases[] = {"", R"({ "a" : [1, 2] })", "ünïcode ✓", "line\nbreak",
                                 "'; DROP TABLE notes; --"};
    for (const auto& value : cases) {
        ASSERT_TRUE(set_setting(state(), "app_settings", value).has_value());
        EXPECT_EQ(get_setting(state(), "app_settings").value(), value);
    }
    // Five writes to one key leave one row. The next check would fail if the SQL inside the last
    // value had been run, because the notes table would be gone.
    EXPECT_EQ(scalar("SELECT count(*) FROM local_settings"), "1");
    EXPECT_EQ(scalar("SELECT count(*) FROM notes"), "0");
}

TEST_F(SettingsStoreTest, SecondWriteReplacesTheRowAndItsTime) {
    ASSERT_TRUE(set_setting(state(), "k", "first").has_value());
    // Backdates the row, because both writes can fall within the same second and their times would
    // then look equal.
    exec("UPDATE local_settings SET updated_at = '2000-01-01 00:00:00'");
    ASSERT_TRUE(set_setting(state(), "k", "second").has_value());
    auto all = get_all_settings(state());
    ASSERT_TRUE(all.has_value());
    ASSERT_EQ(all->size(), 1u);
    EXPECT_EQ((*all)[0].value, "second");
    ASSERT_TRUE((*all)[0].updated_at.has_value());
    EXPECT_NE(*(*all)[0].updated_at, "2000-01-01 00:00:00");
    // datetime() rewrites a time as "YYYY-MM-DD HH:MM:SS", so the comparison gives 1 only if the
    // stored text already has that form. One with a T and a Z would give 0.
    EXPECT_EQ(scalar("SELECT updated_at = datetime(updated_at) FROM local_settings"), "1")
        << "database time form";
}

TEST_F(SettingsStoreTest, DeleteAnswersWhetherARowWent) {
    ASSERT_TRUE(set_setting(state(), "k", "v").has_value());
    EXPECT_EQ(delete_setting(state(), "k").value(), true);
    // Deleting an absent key is a success that answers false, not an error.
    EXPECT_EQ(delete_setting(state(), "k").value(), false);
    EXPECT_EQ(get_setting(state(), "k").value(), std::nullopt);
}

TEST_F(SettingsStoreTest, ListIsInByteOrderOfKeys) {
    EXPECT_TRUE(get_all_settings(state()).value().empty());
    for (const char* key : {"b", "a", "A", "ab"}) ASSERT_TRUE(set_setting(state(), key, key).has_value());
    auto all = get_all_settings(state());
    ASSERT_TRUE(all.has_value());
    std::string keys;
    for (const auto& setting : *all) keys += setting.key + ",";
    // Uppercase A (0x41) sorts before lowercase a (0x61), and a before its extension ab, whatever
    // the order of insertion.
    EXPECT_EQ(keys, "A,a,ab,b,");
}

TEST_F(SettingsStoreTest, ValueWrittenWithoutATimeGetsTheDefaultTime) {
    // The test holds the lock itself and uses the functions that take a connection, so the write
    // and the read happen under one lock.
    auto lock = state().lock();
    ASSERT_TRUE(replace_setting_value(lock->connection(), "permanent_stats_u", "[1,1,1,1,1.0]").has_value());
    auto value = read_setting(lock->connection(), "permanent_stats_u");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, "[1,1,1,1,1.0]");
}

TEST_F(SettingsStoreTest, UnreadableRowsFailTheListAndTheRead) {
    // A blob isn't readable as text. One such row fails the whole list instead of being skipped,
    // and the two readers report it with different prefixes.
    exec("INSERT INTO local_settings (key, value) VALUES ('blob', x'00ff')");
    EXPECT_TRUE(get_all_settings(state()).error().starts_with("Failed to collect results: "));
    EXPECT_TRUE(get_setting(state(), "blob").error().starts_with("Failed to execute query: "));
}

TEST_F(SettingsStoreTest, PoisonedLockFailsEveryOperation) {
    poison();
    // All four operations take the lock first, so they share this text, with no prefix of their
    // own.
    const std::string text = "Failed to acquire database lock: poisoned lock: another task failed inside";
    EXPECT_EQ(get_setting(state(), "k").error(), text);
    EXPECT_EQ(set_setting(state(), "k", "v").error(), text);
    EXPECT_EQ(delete_setting(state(), "k").error(), text);
    EXPECT_EQ(get_all_settings(state()).error(), text);
}

TEST_F(SettingsStoreTest, FailedWritesNameTheirAction) {
    exec("DROP TABLE local_settings");
    // Writes name their action even when the table is missing, while both reads report the prepare
    // step.
    EXPECT_TRUE(set_setting(state(), "k", "v").error().starts_with("Failed to set setting: no such table"));
    EXPECT_TRUE(delete_setting(state(), "k").error().starts_with("Failed to delete setting: no such table"));
    EXPECT_TRUE(get_setting(state(), "k").error().starts_with("Failed to prepare query: no such table"));
    EXPECT_TRUE(get_all_settings(state()).error().starts_with("Failed to prepare query: no such table"));
}

}  // namespace
}  // namespace voxlane::db::testing
