// The transcription history commands: save, list, read, edit, paste and sync marks, delete, count.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/local_audio.h"
#include "db/transcription_store.h"
#include "framework/log.h"
#include "shell/command/command_table.h"
#include "shell/commands/db_records.h"

namespace voxlane::shell::commands {

using namespace command;
using OptionalInt = std::optional<std::int32_t>;

namespace {

// Missing files are fine (most rows never had one); a file that cannot be removed is logged.
void remove_recordings(framework::App& app, const std::vector<std::string>& ids) {
    // Looked up once for the whole list, before the first removal.
    auto dir = db::get_audio_dir(app);
    if (!dir) {
        log::module("db")->warn("[LocalAudio] Recordings of deleted transcriptions not removed: {}",
                                dir.error());
        // Gives up without reporting an error to the caller: the rows are already gone by now, so
        // the command still returns the database's result.
        return;
    }
    for (const auto& id : ids) {
        // One failed removal does not stop the loop; with three ids and a failure on the second,
        // the third is still tried.
        if (auto removed = db::delete_local_audio(*dir, id); !removed) {
            log::module("db")->warn("[LocalAudio] {}", removed.error());
        }
    }
}

}  // namespace

// Adds the history commands, most of which fill in absent limits and offsets and hand the call to
// the transcription store. The two deleting commands also take the app handle, because after the
// database has succeeded they pass the affected ids to remove_recordings for the files. The
// database result alone decides what the page receives; trouble with a file ends in the log.
void register_db_transcriptions_commands(CommandTable& table) {
    const auto db = [] { return state<db::DbState>("state"); };
    // fromService: the record is the service's copy of a pulled transcription.
    table.add("db_save_transcription",
              params(db(), arg<db::Transcription>("transcription"), arg<std::optional<bool>>("fromService")),
              [](db::DbState& s, const db::Transcription& t, std::optional<bool> from_service) {
                  // An absent fromService counts as false, so a plain save is treated as a local
                  // record.
                  return db::save_transcription(s, t, from_service.value_or(false));
              });
    // A pulled page of the service's copies in one write; each record's outcome in order (null: saved).
    table.add(
        "db_save_service_transcriptions", params(db(), arg<std::vector<db::Transcription>>("transcriptions")),
        [](db::DbState& s,
           const std::vector<db::Transcription>& records) -> std::expected<framework::Json, std::string> {
            auto outcomes = db::save_service_copies(s, records);
            // This error stands for the batch as a whole; failures of single records travel inside
            // the list below instead.
            if (!outcomes) return std::unexpected(outcomes.error());
            framework::Json list = framework::Json::array();
            // Positions carry the meaning, so a saved record must still add its null. If only the
            // second of three records has an outcome to report, the page gets null, that outcome,
            // null, and can match each entry to the record it sent.
            for (const auto& outcome : *outcomes)
                list.push_back(outcome ? framework::Json(*outcome) : framework::Json(nullptr));
            return list;
        });
    table.add("db_get_transcriptions",
              params(db(), arg<std::string>("userId"), arg<OptionalInt>("limit"), arg<OptionalInt>("offset")),
              [](db::DbState& s, const std::string& user, OptionalInt limit, OptionalInt offset) {
                  // Absent paging values give the first page: 100 rows from offset 0. An offset
                  // can also be given without a limit, which then stays 100.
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
                  // The default is ten times that of the plain list, as the dates already narrow
                  // the result. Both dates are passed on as the text received, without parsing or
                  // an order check here.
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
    table.add("db_get_transcriptions_to_sync",
              params(db(), arg<std::string>("userId"), arg<OptionalInt>("limit"), arg<OptionalInt>("offset")),
              [](db::DbState& s, const std::string& user, OptionalInt limit, OptionalInt offset) {
                  // Paged like the plain list, so a caller can step through with offsets 0, 100,
                  // 200 at the default limit.
                  return db::get_transcriptions_to_sync(s, user, limit.value_or(100), offset.value_or(0));
              });
    table.add("db_mark_transcriptions_synced",
              params(db(), arg<std::string>("userId"), arg<std::vector<std::string>>("ids"),
                     arg<std::string>("syncedAt")),
              [](db::DbState& s, const std::string& user, const std::vector<std::string>& ids,
                 const std::string& synced_at) { return db::mark_transcriptions_synced(s, user, ids, synced_at); });
    // Takes a limit but no offset, unlike db_get_transcriptions_to_sync.
    table.add("db_get_unsynced_transcriptions",
              params(db(), arg<std::string>("userId"), arg<OptionalInt>("limit")),
              [](db::DbState& s, const std::string& user, OptionalInt limit) {
                  return db::get_unsynced_transcriptions(s, user, limit.value_or(100));
              });
    // A deleted transcription takes its local recording with it: nothing could find the file again.
    table.add("db_delete_transcription",
              params(app_handle(), db(), arg<std::string>("userId"), arg<std::string>("id")),
              [](framework::App& app, db::DbState& s, const std::string& user,
                 const std::string& id) -> std::expected<bool, std::string> {
                  // The row goes first: if the database refuses, the recording is still there for
                  // the row that remains.
                  auto deleted = db::delete_transcription(s, user, id);
                  // Two separate tests: the first asks whether the call succeeded, the second
                  // whether it reported a deletion. Testing only the first would also remove the
                  // file when the answer was a successful false.
                  if (deleted && *deleted) remove_recordings(app, {id});
                  // Returned untouched, so a recording that could not be removed does not turn a
                  // completed deletion into an error.
                  return deleted;
              });
    table.add("db_clear_transcriptions", params(app_handle(), db(), arg<std::string>("userId")),
              [](framework::App& app, db::DbState& s,
                 const std::string& user) -> std::expected<std::uint64_t, std::string> {
                  // Filled by the call below through the pointer. The ids have to be collected
                  // during the clearing, because afterwards the rows can no longer say which
                  // recordings belonged to them.
                  std::vector<std::string> ids;
                  auto cleared = db::clear_transcriptions(s, user, &ids);
                  // Only success is tested, not the count: clearing an empty history gives 0, and
                  // an empty id list makes the removal loop do nothing.
                  if (cleared) remove_recordings(app, ids);
                  return cleared;
              });
    table.add("db_get_transcription_count", params(db(), arg<std::string>("userId")),
              [](db::DbState& s, const std::string& user) { return db::get_transcription_count(s, user); });
}

}  // namespace voxlane::shell::commands
