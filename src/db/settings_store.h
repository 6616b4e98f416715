// The key-value settings table `local_settings`, shared by native code and the web interface.
// Keys and values are free text; values are often JSON, stored and answered byte for byte.
#pragma once

#include <sqlite3.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/db_state.h"
#include "db/records.h"

namespace voxlane::db {

// Creates the table when missing. Error: SQLite's message.
[[nodiscard]] std::expected<void, std::string> create_local_settings_table(sqlite3* connection);

// Reads one value on a connection the caller already holds (start-up, or inside a locked operation).
// None when no row has the key. Errors: "Failed to prepare query: {}", "Failed to execute query: {}".
[[nodiscard]] std::expected<std::optional<std::string>, std::string> read_setting(sqlite3* connection,
                                                                                  std::string_view key);
// Replaces the row of `key` on a held connection; `updated_at` takes the column default (now).
// Error: SQLite's message.
[[nodiscard]] std::expected<void, std::string> replace_setting_value(sqlite3* connection,
                                                                     std::string_view key,
                                                                     std::string_view value);

// The value of `key`, or none. Errors: "Failed to acquire database lock: {}", "Failed to prepare query: {}",
// "Failed to execute query: {}".
[[nodiscard]] std::expected<std::optional<std::string>, std::string> get_setting(DbState& state,
                                                                                 std::string_view key);
// Writes `value` under `key` (the whole row replaced, `updated_at` now).
// Errors: "Failed to acquire database lock: {}", "Failed to set setting: {}".
[[nodiscard]] std::expected<void, std::string> set_setting(DbState& state, std::string_view key,
                                                           std::string_view value);
// Whether a row was deleted. Errors: "Failed to acquire database lock: {}", "Failed to delete setting: {}".
[[nodiscard]] std::expected<bool, std::string> delete_setting(DbState& state, std::string_view key);
// Every row in byte order of the keys. Errors: "Failed to acquire database lock: {}",
// "Failed to prepare query: {}", "Failed to collect results: {}".
[[nodiscard]] std::expected<std::vector<LocalSetting>, std::string> get_all_settings(DbState& state);

}  // namespace voxlane::db
