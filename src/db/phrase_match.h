// The full-text index's phrase test applied to one row's texts, for searches that walk the history newest
// first instead of reading every entry of a frequent word from the index.
#pragma once

#include <sqlite3.h>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace voxlane::db {

// Registers voxlane_phrase_match(query, text, ...) on the connection: 1 when one of the texts holds the
// query's tokens one after another, as the index's MATCH of the query as one phrase finds it (the same
// tokenizer, so the same case folding and word splitting), else 0. Error: SQLite's message.
[[nodiscard]] std::expected<void, std::string> register_phrase_match(sqlite3* connection);

// The query's tokens as the index reads a phrase. Error: the tokenizer is not available.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> phrase_tokens(sqlite3* connection,
                                                                                 std::string_view query);

}  // namespace voxlane::db
