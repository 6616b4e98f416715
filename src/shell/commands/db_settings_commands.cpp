// The settings commands: db_get_setting, db_set_setting, db_delete_setting, db_get_all_settings.
#include <optional>
#include <string>

#include "db/settings_store.h"
#include "shell/command/command_table.h"
#include "shell/commands/db_records.h"

namespace voxlane::shell::commands {

using namespace command;

// Adds the commands that read, write, delete and list settings, each passing the shared database
// state to the settings store and returning its result unchanged. Keys and values cross as plain
// strings, so a page that keeps a number or flag converts it itself. No user id is taken, unlike
// in the history commands.
void register_db_settings_commands(CommandTable& table) {
    table.add("db_get_setting", params(state<db::DbState>("state"), arg<std::string>("key")),
              [](db::DbState& db, const std::string& key) { return db::get_setting(db, key); });
    table.add("db_set_setting",
              params(state<db::DbState>("state"), arg<std::string>("key"), arg<std::string>("value")),
              [](db::DbState& db, const std::string& key, const std::string& value) {
                  return db::set_setting(db, key, value);
              });
    table.add("db_delete_setting", params(state<db::DbState>("state"), arg<std::string>("key")),
              [](db::DbState& db, const std::string& key) { return db::delete_setting(db, key); });
    table.add("db_get_all_settings", params(state<db::DbState>("state")),
              [](db::DbState& db) { return db::get_all_settings(db); });
}

}  // namespace voxlane::shell::commands
