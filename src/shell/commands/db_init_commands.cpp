// db_init: a probe that the connection answers.
#include <string>

#include "db/database.h"
#include "shell/command/command_table.h"

namespace voxlane::shell::commands {

using namespace command;

void register_db_init_commands(CommandTable& table) {
    table.add("db_init", params(state<db::DbState>("state")),
              [](db::DbState& db) { return db::probe_database(db); });
}

}  // namespace voxlane::shell::commands
