// The local-recording commands: the files in the audio folder and the audio columns of the history.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/local_audio.h"
#include "db/transcription_store.h"
#include "shell/command/command_table.h"
#include "shell/commands/db_records.h"

namespace voxlane::shell::commands {

using namespace command;
using Bytes = std::vector<std::uint8_t>;

// Adds the recording commands to the table under the names the pages call, each with a list that
// binds its handler's parameters in order: app handle or database state first, then the named
// arguments. Saving, finding, reading and deleting work on files in the audio folder by
// transcription id, while the expiration, expired-list, deleted-mark and size commands go to the
// database state. No handler here does both, so a caller that wants file and row to agree issues
// both commands.
void register_db_audio_commands(CommandTable& table) {
    table.add("db_save_audio_locally",
              params(app_handle(), arg<std::string>("transcriptionId"), arg<Bytes>("audioData")),
              [](framework::App& app, const std::string& id,
                 const Bytes& bytes) -> std::expected<std::string, std::string> {
                  auto path = db::write_local_audio(app, id, bytes);
                  if (!path) return std::unexpected(path.error());
                  // The return type is spelled out above because the error branch and this one
                  // return different types, which a lambda could not deduce.
                  return path->string();
              });
    table.add("db_get_local_audio_path", params(app_handle(), arg<std::string>("transcriptionId")),
              [](framework::App& app,
                 const std::string& id) -> std::expected<std::optional<std::string>, std::string> {
                  auto dir = db::get_audio_dir(app);
                  if (!dir) return std::unexpected(dir.error());
                  auto path = db::find_local_audio(*dir, id);
                  if (!path) return std::unexpected(path.error());
                  // Absence and failure stay apart: a failed lookup is the error, while an id
                  // without a recording succeeds with an empty optional.
                  if (!*path) return std::optional<std::string>{};
                  // The first dereference opens the expected, the arrow then the optional inside
                  // it; both were checked above.
                  return std::optional<std::string>((*path)->string());
              });
    table.add("db_read_local_audio", params(app_handle(), arg<std::string>("transcriptionId")),
              [](framework::App& app, const std::string& id) -> std::expected<Bytes, std::string> {
                  auto dir = db::get_audio_dir(app);
                  if (!dir) return std::unexpected(dir.error());
                  return db::read_local_audio(*dir, id);
              });
    table.add("db_delete_local_audio", params(app_handle(), arg<std::string>("transcriptionId")),
              [](framework::App& app, const std::string& id) -> std::expected<bool, std::string> {
                  auto dir = db::get_audio_dir(app);
                  if (!dir) return std::unexpected(dir.error());
                  return db::delete_local_audio(*dir, id);
              });
    table.add("db_set_audio_expiration",
              params(state<db::DbState>("state"), arg<std::string>("userId"), arg<std::string>("id"),
                     arg<std::string>("audioFilePath"), arg<std::int64_t>("audioSizeBytes"),
                     arg<std::optional<std::int32_t>>("retentionDays")),
              [](db::DbState& s, const std::string& user, const std::string& id, const std::string& path,
                 std::int64_t size, std::optional<std::int32_t> days) {
                  // Only an absent retentionDays becomes 14; an explicit 0 is passed on as 0, not
                  // replaced.
                  return db::set_audio_expiration(s, user, id, path, size, days.value_or(14));
              });
    table.add("db_get_expired_audio",
              params(state<db::DbState>("state"), arg<std::string>("userId"),
                     arg<std::optional<std::uint32_t>>("limit")),
              [](db::DbState& s, const std::string& user, std::optional<std::uint32_t> limit) {
                  // The limit is unsigned here, unlike the signed limits of the other history
                  // commands; when absent, at most 100 entries are asked for.
                  return db::get_expired_audio(s, user, limit.value_or(100));
              });
    table.add("db_mark_audio_deleted",
              params(state<db::DbState>("state"), arg<std::string>("userId"), arg<std::string>("id")),
              [](db::DbState& s, const std::string& user, const std::string& id) {
                  return db::mark_audio_deleted(s, user, id);
              });
    table.add("db_get_audio_storage_size", params(state<db::DbState>("state"), arg<std::string>("userId")),
              [](db::DbState& s, const std::string& user) { return db::get_audio_storage_size(s, user); });
}

}  // namespace voxlane::shell::commands
