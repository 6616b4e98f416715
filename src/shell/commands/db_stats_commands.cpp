// db_get_dashboard_stats: days active, words and words per minute for the dashboard.
#include <string>

#include "db/dashboard_stats.h"
#include "shell/command/command_table.h"
#include "shell/command/record.h"

namespace voxlane::db {
VOXLANE_RECORD(DashboardStats, days_active, total_words, avg_wpm)
}  // namespace voxlane::db

namespace voxlane::shell::commands {

using namespace command;

void register_db_stats_commands(CommandTable& table) {
    table.add("db_get_dashboard_stats", params(state<db::DbState>("state"), arg<std::string>("userId")),
              [](db::DbState& s, const std::string& user) { return db::get_dashboard_stats(s, user); });
}

}  // namespace voxlane::shell::commands
