// The voice-note commands: save, list, read, edit, soft-delete, search, the unsynced list, sync marks and
// the owner fix.
#include <cstdint>
#include <optional>
#include <string>

#include "db/note_store.h"
#include "shell/command/command_table.h"
#include "shell/commands/db_records.h"

namespace voxlane::shell::commands {

using namespace command;
using OptionalInt = std::optional<std::int32_t>;

// Adds the note commands, each a thin handler that receives the shared database state, fills in
// absent optional arguments and returns the note store's result as it is. Except for saving, where
// the whole note record is the argument, each command takes a userId and hands it to the store.
// Order matters inside each entry: the params list must match the handler's parameters one for
// one.
void register_db_notes_commands(CommandTable& table) {
    // Builds a fresh state binding for each command. The local name does not disturb the db::
    // calls below, since a name before :: is looked up only among namespaces and types.
    const auto db = [] { return state<db::DbState>("state"); };
    table.add("db_save_note", params(db(), arg<db::Note>("note")),
              [](db::DbState& s, const db::Note& note) { return db::save_note(s, note); });
    table.add("db_get_notes",
              params(db(), arg<std::string>("userId"), arg<OptionalInt>("limit"),
                     arg<std::optional<bool>>("includeDeleted")),
              [](db::DbState& s, const std::string& user, OptionalInt limit, std::optional<bool> deleted) {
                  // With neither option given this asks for 100 notes without the deleted ones;
                  // deleted notes are included only on an explicit true.
                  return db::get_notes(s, user, limit.value_or(100), deleted.value_or(false));
              });
    table.add("db_get_note", params(db(), arg<std::string>("userId"), arg<std::string>("id")),
              [](db::DbState& s, const std::string& user, const std::string& id) {
                  return db::get_note(s, user, id);
              });
    table.add("db_update_note",
              params(db(), arg<std::string>("userId"), arg<std::string>("id"), arg<std::string>("content")),
              [](db::DbState& s, const std::string& user, const std::string& id, const std::string& content) {
                  return db::update_note(s, user, id, content);
              });
    table.add("db_delete_note", params(db(), arg<std::string>("userId"), arg<std::string>("id")),
              [](db::DbState& s, const std::string& user, const std::string& id) {
                  return db::delete_note(s, user, id);
              });
    table.add("db_search_notes",
              params(db(), arg<std::string>("userId"), arg<std::string>("query"), arg<OptionalInt>("limit")),
              [](db::DbState& s, const std::string& user, const std::string& query, OptionalInt limit) {
                  // Search defaults to 50 results, half of what the list commands use.
                  return db::search_notes(s, user, query, limit.value_or(50));
              });
    table.add("db_get_unsynced_notes", params(db(), arg<std::string>("userId"), arg<OptionalInt>("limit")),
              [](db::DbState& s, const std::string& user, OptionalInt limit) {
                  return db::get_unsynced_notes(s, user, limit.value_or(100));
              });
    table.add("db_get_changed_notes", params(db(), arg<std::string>("userId"), arg<OptionalInt>("limit")),
              [](db::DbState& s, const std::string& user, OptionalInt limit) {
                  return db::get_changed_notes(s, user, limit.value_or(100));
              });
    table.add("db_mark_note_synced",
              params(db(), arg<std::string>("userId"), arg<std::string>("id"),
                     arg<std::optional<std::string>>("modifiedAt")),
              [](db::DbState& s, const std::string& user, const std::string& id,
                 const std::optional<std::string>& modified_at) {
                  // No default is filled in here: an absent modifiedAt reaches the store as an
                  // empty optional, so the store can tell it from a given time.
                  return db::mark_note_synced(s, user, id, modified_at);
              });
    table.add("db_fix_notes_user_id", params(db(), arg<std::string>("userId")),
              [](db::DbState& s, const std::string& user) { return db::fix_notes_user_id(s, user); });
}

}  // namespace voxlane::shell::commands
