// The `notes` table: voice and typed notes, soft-deleted, one user's at a time.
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

namespace voxlane::db {

// Start-up steps (errors: SQLite's message).
[[nodiscard]] std::expected<void, std::string> create_notes_table(sqlite3* connection);
[[nodiscard]] std::expected<void, std::string> create_notes_created_index(sqlite3* connection);
// Adds `user_id` to files that lack it; a failure (it exists) is ignored.
void add_notes_user_id_column(sqlite3* connection);
[[nodiscard]] std::expected<void, std::string> create_notes_user_index(sqlite3* connection);
// Deletes notes without an owner; answers how many (0 when the statement fails).
[[nodiscard]] std::int64_t delete_ownerless_notes(sqlite3* connection);

// Maps one row selected with the note column list.
[[nodiscard]] std::expected<Note, std::string> note_from_row(const Statement& row);

// The preview stored when a note's text changes: at most 100 bytes cut at a character boundary, trimmed
// of white space and followed by "..."; a content of at most 100 bytes is its own preview.
[[nodiscard]] std::string note_preview(std::string_view content);

// Every operation takes the lock and fails with "Failed to acquire database lock: {}" when poisoned.
// Errors: "user_id is required" (nothing locked), "Failed to save note: {}", and
// "Failed to save note: a note with this id belongs to another user".
[[nodiscard]] std::expected<void, std::string> save_note(DbState& state, const Note& note);
// Newest first by created_at. Errors: "Failed to prepare query: {}", "Failed to execute query: {}",
// "Failed to collect results: {}" (the three list operations).
[[nodiscard]] std::expected<std::vector<Note>, std::string> get_notes(DbState& state,
                                                                      std::string_view user_id,
                                                                      std::int32_t limit,
                                                                      bool include_deleted);
// Errors: "Failed to prepare query: {}", "Failed to execute query: {}".
[[nodiscard]] std::expected<std::optional<Note>, std::string> get_note(DbState& state,
                                                                       std::string_view user_id,
                                                                       std::string_view id);
// Error: "Failed to update note: {}".
[[nodiscard]] std::expected<bool, std::string> update_note(DbState& state, std::string_view user_id,
                                                           std::string_view id, std::string_view content);
// Error: "Failed to delete note: {}".
[[nodiscard]] std::expected<bool, std::string> delete_note(DbState& state, std::string_view user_id,
                                                           std::string_view id);
// Undeleted notes whose content is LIKE %query% (wildcards kept).
[[nodiscard]] std::expected<std::vector<Note>, std::string> search_notes(DbState& state,
                                                                         std::string_view user_id,
                                                                         std::string_view query,
                                                                         std::int32_t limit);
[[nodiscard]] std::expected<std::vector<Note>, std::string> get_unsynced_notes(DbState& state,
                                                                               std::string_view user_id,
                                                                               std::int32_t limit);
// The notes the service does not have as they are: never synced (and not deleted), or modified after they
// were last synced (times compared as times), deleted ones included. Newest first. Errors as get_notes.
[[nodiscard]] std::expected<std::vector<Note>, std::string> get_changed_notes(DbState& state,
                                                                              std::string_view user_id,
                                                                              std::int32_t limit);
// Marks the note synced; with `sent_modified_at` (the mark of the version the service took) only while
// the note still is that version, so an edit made meanwhile keeps its change (answers false then).
// Error: "Failed to mark note as synced: {}".
[[nodiscard]] std::expected<bool, std::string> mark_note_synced(
    DbState& state, std::string_view user_id, std::string_view id,
    const std::optional<std::string>& sent_modified_at = std::nullopt);
// Gives notes without an owner to `user_id`; answers how many. Error: "Failed to fix notes user_id: {}".
[[nodiscard]] std::expected<std::int64_t, std::string> fix_notes_user_id(DbState& state,
                                                                         std::string_view user_id);

}  // namespace voxlane::db
