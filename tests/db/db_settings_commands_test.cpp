/*
 * Checks the settings commands against a real database: storing, reading, deleting and listing
 * text values by key, plus the answers to bad arguments. Calls go through the command fixture and
 * are compared with ok(...) or err(...) answers. The last two tests take away what the commands
 * rely on, first a usable lock and then the managed state itself, and check that an error text
 * comes back.
 */
#include <gtest/gtest.h>

#include "db/command_fixture.h"

namespace voxlane::db::testing {
namespace {

using Json = framework::Json;

class SettingsCommandsTest : public CommandTest {};

TEST_F(SettingsCommandsTest, InitProbesTheConnection) {
    EXPECT_EQ(call("db_init"), ok(R"("Database initialized successfully")"));
}

TEST_F(SettingsCommandsTest, TableOfCalls) {
    // The rows share one store and run in order. A value is opaque text: the JSON with uneven
    // spaces comes back unchanged, as a string and not as an object. An empty value is still a
    // stored one and reads as "", while a deleted key reads as null. In the last row both
    // arguments are wrong, and the key is reported because it is checked first.
    struct Case {
        const char* command;
        Json args;
        Answer expected;
    } cases[] = {
        {"db_get_setting", {{"key", "ui_language"}}, ok("null")},
        {"db_set_setting", {{"key", "ui_language"}, {"value", "pt"}}, ok("null")},
        {"db_get_setting", {{"key", "ui_language"}}, ok(R"("pt")")},
        {"db_set_setting", {{"key", "app_settings"}, {"value", R"({"b": 1,  "a":2})"}}, ok("null")},
        {"db_get_setting", {{"key", "app_settings"}}, ok(R"("{\"b\": 1,  \"a\":2}")")},
        {"db_set_setting", {{"key", "empty"}, {"value", ""}}, ok("null")},
        {"db_get_setting", {{"key", "empty"}}, ok(R"("")")},
        {"db_delete_setting", {{"key", "empty"}}, ok("true")},
        {"db_delete_setting", {{"key", "empty"}}, ok("false")},
        {"db_get_setting", {{"key", "empty"}, {"extra", 1}}, ok("null")},
        {"db_get_setting", Json::object(),
         err("invalid args `key` for command `db_get_setting`: command db_get_setting missing required key "
             "key")},
        {"db_get_setting",
         {{"key", nullptr}},
         err("invalid args `key` for command `db_get_setting`: invalid type: null, expected a string")},
        {"db_set_setting",
         {{"key", "k"}, {"value", 5}},
         err("invalid args `value` for command `db_set_setting`: invalid type: integer `5`, expected a "
             "string")},
        {"db_set_setting",
         {{"value", 5}},
         err("invalid args `key` for command `db_set_setting`: command db_set_setting missing required key "
             "key")},
    };
    for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args), c.expected) << c.command << " " << c.args;
}

TEST_F(SettingsCommandsTest, AllSettingsAreRecordsInKeyOrder) {
    EXPECT_EQ(call("db_get_all_settings"), ok("[]"));
    // The keys are saved out of order and in mixed case. The expected order is by byte value, with
    // "A" (65) before "a" (97) and "b" (98).
    for (const char* key : {"b", "a", "A"}) call("db_set_setting", {{"key", key}, {"value", "v"}});
    // Saving stamps the current time, so the times are overwritten with fixed ones to make the
    // answer predictable. The NULL set next must come back as null and not fail the list.
    exec("UPDATE local_settings SET updated_at = '2026-01-02 03:04:05' WHERE key <> 'a'");
    exec("UPDATE local_settings SET updated_at = NULL WHERE key = 'a'");
    EXPECT_EQ(call("db_get_all_settings"),
              ok(R"([{"key":"A","value":"v","updated_at":"2026-01-02 03:04:05"},)"
                 R"({"key":"a","value":"v","updated_at":null},)"
                 R"({"key":"b","value":"v","updated_at":"2026-01-02 03:04:05"}])"));
}

TEST_F(SettingsCommandsTest, PoisonedLockAnswersTheLockText) {
    poison();
    for (const char* command :
         {"db_init", "db_get_setting", "db_set_setting", "db_delete_setting", "db_get_all_settings"}) {
        // All commands get both arguments, so a missing one cannot hide the lock error.
        EXPECT_EQ(call(command, {{"key", "k"}, {"value", "v"}}), err(k_poisoned)) << command;
    }
}

TEST(SettingsCommandsWithoutState, AnswerTheUnmanagedStateError) {
    // No state is handed to this application, so the command fails before it can reach a database.
    framework::App app;
    EXPECT_EQ(call_command(app, "db_get_setting", {{"key", "k"}}),
              err("state not managed for field `state` on command `db_get_setting`: no state of type "
                  "`DbState` was registered. You must call `.manage()` before using this command"));
}

}  // namespace
}  // namespace voxlane::db::testing
