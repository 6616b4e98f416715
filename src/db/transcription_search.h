// The full-text index `transcriptions_fts` over the history's texts, its triggers, and the search.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "db/db_state.h"
#include "db/records.h"

namespace voxlane::db {

// Start-up steps (errors: SQLite's message). Creating the index in a file that already holds history
// fills it from the existing rows, so that later updates and deletes of those rows find their entries.
[[nodiscard]] std::expected<void, std::string> create_transcriptions_fts(sqlite3* connection);
[[nodiscard]] std::expected<void, std::string> create_fts_insert_trigger(sqlite3* connection);
[[nodiscard]] std::expected<void, std::string> create_fts_delete_trigger(sqlite3* connection);
[[nodiscard]] std::expected<void, std::string> create_fts_update_trigger(sqlite3* connection);
// The per-user indexes of the two app-name members the search matches, and the connection's phrase test.
[[nodiscard]] std::expected<void, std::string> create_search_indexes(sqlite3* connection);

// How a search reaches its rows; every way answers the same rows. `automatic` picks by how often the
// phrase occurs; the others let tests compare each way with a plain scan.
enum class SearchPlan { automatic, index_first, newest_first, plain };

// The user's transcriptions whose texts hold `query` as a phrase, or whose captured application name holds
// it as a LIKE substring; newest first, at most `limit`. Errors: "Failed to acquire database lock: {}",
// "Failed to prepare FTS query: {}", "Failed to collect FTS results: {}", and on the fallback path
// "Failed to prepare fallback query: {}", "Failed to execute fallback query: {}",
// "Failed to collect fallback results: {}".
[[nodiscard]] std::expected<std::vector<Transcription>, std::string> search_transcriptions(
    DbState& state, std::string_view user_id, std::string_view query, std::int32_t limit,
    SearchPlan plan = SearchPlan::automatic);

// The phrase form of a query for the index: double quotes doubled, the whole enclosed in double quotes.
[[nodiscard]] std::string fts_phrase(std::string_view query);

}  // namespace voxlane::db
