// The transcription history commands: save, list, read, edit, paste and sync marks, delete, count.
#include <cstdint>
#include <optional>
#include <string>

#include "db/transcription_store.h"
#include "shell/command/command_table.h"
#include "shell/commands/db_records.h"

namespace voxlane::shell::commands {

using namespace command;
using OptionalInt = std::optional<std::int32_t>;

void register_db_transcriptions_commands(CommandTable& table) {
    const auto db = [] { return state<db::DbState>("state"); };
    table.add("db_save_transcription", params(db(), arg<db::Transcription>("transcription")),
              [](db::DbState& s, const db::Transcription& t) { return db::save_transcription(s, t); });
    table.add("db_get_transcriptions",
              params(db(), arg<std::string>("userId"), arg<OptionalInt>("limit"), arg<OptionalInt>("offset")),
              [](db::DbState& s, const std::string& user, OptionalInt limit, OptionalInt offset) {
                  return db::get_transcriptions(s, user, limit.value_or(100), offset.value_or(0));
              });
    table.add("db_get_transcription", params(db(), arg<std::string>("userId"), arg<std::string>("id")),
              [](db::DbState& s, const std::string& user, const std::string& id) {
                  return db::get_transcription(s, user, id);
              });
    table.add("db_get_transcriptions_by_date_range",
              params(db(), arg<std::string>("userId"), arg<std::string>("startDate"),
                     arg<std::string>("endDate"), arg<OptionalInt>("limit")),
              [](db::DbState& s, const std::string& user, const std::string& start, const std::string& end,
                 OptionalInt limit) {
                  return db::get_transcriptions_by_date_range(s, user, start, end, limit.value_or(1000));
              });
    table.add(
        "db_update_transcription_text",
        params(db(), arg<std::string>("userId"), arg<std::string>("id"), arg<std::string>("editedText")),
        [](db::DbState& s, const std::string& user, const std::string& id, const std::string& text) {
            return db::update_transcription_text(s, user, id, text);
        });
    table.add("db_update_transcription_paste",
              params(db(), arg<std::string>("userId"), arg<std::string>("id")),
              [](db::DbState& s, const std::string& user, const std::string& id) {
                  return db::update_transcription_paste(s, user, id);
              });
    table.add("db_mark_synced", params(db(), arg<std::string>("userId"), arg<std::string>("id")),
              [](db::DbState& s, const std::string& user, const std::string& id) {
                  return db::mark_synced(s, user, id);
              });
    table.add("db_get_unsynced_transcriptions",
              params(db(), arg<std::string>("userId"), arg<OptionalInt>("limit")),
              [](db::DbState& s, const std::string& user, OptionalInt limit) {
                  return db::get_unsynced_transcriptions(s, user, limit.value_or(100));
              });
    table.add("db_delete_transcription", params(db(), arg<std::string>("userId"), arg<std::string>("id")),
              [](db::DbState& s, const std::string& user, const std::string& id) {
                  return db::delete_transcription(s, user, id);
              });
    table.add("db_clear_transcriptions", params(db(), arg<std::string>("userId")),
              [](db::DbState& s, const std::string& user) { return db::clear_transcriptions(s, user); });
    table.add("db_get_transcription_count", params(db(), arg<std::string>("userId")),
              [](db::DbState& s, const std::string& user) { return db::get_transcription_count(s, user); });
}

}  // namespace voxlane::shell::commands
