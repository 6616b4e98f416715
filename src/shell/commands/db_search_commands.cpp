// db_search_transcriptions: phrase search of the history's texts and substring search of app names.
#include <cstdint>
#include <optional>
#include <string>

#include "db/transcription_search.h"
#include "shell/command/command_table.h"
#include "shell/commands/db_records.h"

namespace voxlane::shell::commands {

using namespace command;

// Adds the single history search command, which passes the user, the query text unchanged and a
// limit to the search module and returns its result directly.
void register_db_search_commands(CommandTable& table) {
    table.add("db_search_transcriptions",
              params(state<db::DbState>("state"), arg<std::string>("userId"), arg<std::string>("query"),
                     arg<std::optional<std::int32_t>>("limit")),
              [](db::DbState& s, const std::string& user, const std::string& query,
                 std::optional<std::int32_t> limit) {
                  // An absent limit means 50; a given one, 0 included, is passed on without a
                  // range check here.
                  return db::search_transcriptions(s, user, query, limit.value_or(50));
              });
}

}  // namespace voxlane::shell::commands
