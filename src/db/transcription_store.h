// The `transcriptions` table: its schema steps, the shared select list and row reader, the history
// operations behind the `db_` commands and the transcription client's own save.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/db_state.h"
#include "db/records.h"
#include "db/sqlite.h"

namespace voxlane::framework {
class App;
}

namespace voxlane::db {

// The select list of every query of the table: the 19 columns in `Transcription` field order.
inline constexpr std::string_view TRANSCRIPTION_COLUMNS =
    "id, user_id, raw_text, formatted_text, edited_text, timestamp, duration_seconds, language, app_context, "
    "insertion_method, pasted_at, paste_count, audio_file_path, audio_size_bytes, audio_expires_at, "
    "audio_deleted_at, created_at, synced_at, status";

// Maps one row selected with TRANSCRIPTION_COLUMNS; a value of the wrong storage class is an error.
[[nodiscard]] std::expected<Transcription, std::string> transcription_from_row(const Statement& row);

// Start-up steps of the table (errors: SQLite's message).
[[nodiscard]] std::expected<void, std::string> create_transcriptions_table(sqlite3* connection);
// Adds the columns that older files lack; each addition that fails (usually: it exists) is ignored.
void add_transcription_columns(sqlite3* connection);
[[nodiscard]] std::expected<void, std::string> create_transcriptions_user_index(sqlite3* connection);
// Deletes rows without an owner; answers how many went (0 when the statement fails).
[[nodiscard]] std::int64_t delete_ownerless_transcriptions(sqlite3* connection);
[[nodiscard]] std::expected<void, std::string> create_transcriptions_timestamp_index(sqlite3* connection);
[[nodiscard]] std::expected<void, std::string> create_transcriptions_audio_expires_index(sqlite3* connection);
[[nodiscard]] std::expected<void, std::string> create_transcriptions_created_index(sqlite3* connection);
[[nodiscard]] std::expected<void, std::string> create_transcriptions_user_timestamp_index(sqlite3* connection);

// Every operation below takes the lock for its one statement and fails with
// "Failed to acquire database lock: {}" when the lock is poisoned.

// Stores the whole record, replacing the row of the same id when it belongs to the same user, and marks
// the row for the next push. With `from_service` the record is the service's copy (the pull): it keeps
// each of the row's values the copy lacks, drops the row's status, leaves the mark as it was, and is not
// written at all over a row that carries the mark (a local change not yet sent wins).
// Errors: "user_id is required" (nothing locked or written), "Failed to save transcription: {}", and
// "Failed to save transcription: a transcription with this id belongs to another user".
[[nodiscard]] std::expected<void, std::string> save_transcription(DbState& state, const Transcription& record,
                                                                  bool from_service = false);

// The service's copies of one pulled page, each saved as `save_transcription` saves one from the service,
// all in one write transaction (one commit for the page instead of one per record). Each record's
// outcome in order: none when saved (or left alone for its mark), else the text `save_transcription`
// would have failed with. Errors (nothing written): "Failed to save transcriptions: {}" when the
// transaction cannot begin or end.
[[nodiscard]] std::expected<std::vector<std::optional<std::string>>, std::string> save_service_copies(
    DbState& state, const std::vector<Transcription>& records);

// Newest first by timestamp text. Errors: "Failed to prepare query: {}", "Failed to execute query: {}",
// "Failed to collect results: {}".
[[nodiscard]] std::expected<std::vector<Transcription>, std::string> get_transcriptions(
    DbState& state, std::string_view user_id, std::int32_t limit, std::int32_t offset);
// None when the user has no row of that id. Errors: "Failed to prepare query: {}", "Failed to execute query:
// {}".
[[nodiscard]] std::expected<std::optional<Transcription>, std::string> get_transcription(
    DbState& state, std::string_view user_id, std::string_view id);
// Rows with start <= timestamp <= end (as text), newest first. Errors as get_transcriptions.
[[nodiscard]] std::expected<std::vector<Transcription>, std::string> get_transcriptions_by_date_range(
    DbState& state, std::string_view user_id, std::string_view start_date, std::string_view end_date,
    std::int32_t limit);
// Rows never marked synced, newest first. Errors as get_transcriptions.
[[nodiscard]] std::expected<std::vector<Transcription>, std::string> get_unsynced_transcriptions(
    DbState& state, std::string_view user_id, std::int32_t limit);

// The sync mark: a row is marked while it was never sent or changed here since it was last marked synced.
// New rows, every save here, and the text, paste and audio-expiry changes below set it.

// The user's marked rows, newest first, by page. Errors as get_transcriptions.
[[nodiscard]] std::expected<std::vector<Transcription>, std::string> get_transcriptions_to_sync(
    DbState& state, std::string_view user_id, std::int32_t limit, std::int32_t offset);
// Marks the user's rows of `ids` synced as of `synced_at` (the time the push read them): a row changed
// after that time stays marked. Answers how many rows matched. Errors: "Failed to mark transcriptions as
// synced: syncedAt is not a time", "Failed to mark transcriptions as synced: {}".
[[nodiscard]] std::expected<std::int64_t, std::string> mark_transcriptions_synced(
    DbState& state, std::string_view user_id, const std::vector<std::string>& ids, std::string_view synced_at);

// The single-row changes answer whether a row of that user matched.
// Error: "Failed to update transcription: {}".
[[nodiscard]] std::expected<bool, std::string> update_transcription_text(DbState& state,
                                                                         std::string_view user_id,
                                                                         std::string_view id,
                                                                         std::string_view edited_text);
// Error: "Failed to update paste tracking: {}".
[[nodiscard]] std::expected<bool, std::string> update_transcription_paste(DbState& state,
                                                                          std::string_view user_id,
                                                                          std::string_view id);
// Error: "Failed to mark transcription as synced: {}".
[[nodiscard]] std::expected<bool, std::string> mark_synced(DbState& state, std::string_view user_id,
                                                           std::string_view id);
// Deletes the row only (recording files are the caller's). Error: "Failed to delete transcription: {}".
[[nodiscard]] std::expected<bool, std::string> delete_transcription(DbState& state, std::string_view user_id,
                                                                    std::string_view id);
// Deletes every row of the user; answers how many, and puts their ids into `deleted_ids` when given (so
// the caller can remove their recordings). Error: "Failed to clear transcriptions: {}".
[[nodiscard]] std::expected<std::uint64_t, std::string> clear_transcriptions(
    DbState& state, std::string_view user_id, std::vector<std::string>* deleted_ids = nullptr);
// Error: "Failed to count transcriptions: {}".
[[nodiscard]] std::expected<std::int64_t, std::string> get_transcription_count(DbState& state,
                                                                               std::string_view user_id);

// Audio bookkeeping on the table's audio columns (the files themselves are local_audio.h's).

// Sets path, size and expiry (NULL when none) of the user's row; whether a row matched.
// Error: "Failed to update audio metadata: {}".
[[nodiscard]] std::expected<bool, std::string> update_audio_metadata(
    DbState& state, std::string_view user_id, std::string_view id, std::string_view path,
    std::int64_t size_bytes, const std::optional<std::string>& expires_at);
// Sets path and size and an expiry `retention_days` whole days from now. Errors:
// "Failed to set audio expiration: retentionDays must not be negative", "Failed to set audio expiration: {}".
[[nodiscard]] std::expected<bool, std::string> set_audio_expiration(DbState& state, std::string_view user_id,
                                                                    std::string_view id,
                                                                    std::string_view path,
                                                                    std::int64_t size_bytes,
                                                                    std::int32_t retention_days);
// Recordings whose expiry time has passed, not deleted, with a path. Errors: "Failed to prepare query: {}",
// "Failed to execute query: {}", "Failed to collect results: {}".
[[nodiscard]] std::expected<std::vector<ExpiredAudio>, std::string> get_expired_audio(
    DbState& state, std::string_view user_id, std::uint32_t limit);
// Sets audio_deleted_at to now and clears the path. Error: "Failed to mark audio deleted: {}".
[[nodiscard]] std::expected<bool, std::string> mark_audio_deleted(DbState& state, std::string_view user_id,
                                                                  std::string_view id);
// Sum of the sizes of kept recordings. Error: "Failed to get storage size: {}".
[[nodiscard]] std::expected<std::int64_t, std::string> get_audio_storage_size(DbState& state,
                                                                              std::string_view user_id);

// A recording kept only on this machine, for the upload retry queue.
struct LocalAudioRow {
    std::string id;
    std::optional<std::int64_t> duration_ms;
    bool operator==(const LocalAudioRow&) const = default;
};
// The user's rows with a "local://" path, not deleted, created at least `min_age_seconds` ago; oldest first,
// at most `limit`. Unreadable rows are logged and skipped. Errors: "Failed to prepare local-audio query: {}",
// "Failed to execute local-audio query: {}".
[[nodiscard]] std::expected<std::vector<LocalAudioRow>, std::string> get_local_audio_rows(
    DbState& state, std::string_view user_id, std::int64_t min_age_seconds, std::uint32_t limit);

// For the dashboard statistics, on a held connection: the number of distinct UTC days of the user's
// timestamps (error: SQLite's message), and each row's formatted text with its duration in rowid order
// (unreadable rows left out; errors "Failed to prepare query: {}", "Failed to execute query: {}").
struct TextAndDuration {
    std::string text;
    std::optional<double> duration_seconds;
};
[[nodiscard]] std::expected<std::int64_t, std::string> count_active_days(sqlite3* connection,
                                                                         std::string_view user_id);
[[nodiscard]] std::expected<std::vector<TextAndDuration>, std::string> texts_and_durations(
    sqlite3* connection, std::string_view user_id);

// The transcription client's save of a dictation it transcribed itself (every field but `status`, which
// the row then holds as NULL). Writes nothing while TUTORIAL_MODE is on, and nothing for a record without a
// user (logged at warn). Errors: "Database not initialized" (no DbState), "Lock failed: {}",
// "user_id is required", "a transcription with this id belongs to another user", SQLite's message.
[[nodiscard]] std::expected<void, std::string> save_transcription_to_db(framework::App& app,
                                                                        const Transcription& record);
[[nodiscard]] std::expected<void, std::string> save_transcription_to_db(DbState* state,
                                                                        const Transcription& record);

}  // namespace voxlane::db
