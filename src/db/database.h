// Opening the database file at start-up and bringing its schema up to date.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "db/db_state.h"
#include "db/sqlite.h"

namespace voxlane::framework {
class App;
}

namespace voxlane::db {

inline constexpr const char* k_app_identifier = "com.voxlane.desktop";
inline constexpr const char* k_database_file = "voxlane.db";

// The application's data folder, which holds the database file and the "audio" folder.
// Error: "Failed to get app data directory: {}".
[[nodiscard]] std::expected<std::filesystem::path, std::string> app_data_folder();

// Opens `voxlane.db` in the application's data folder (created when missing), creates what is missing of
// the schema, adds the columns older files lack and deletes rows without an owner. Fatal errors, in the
// order of the steps: "Failed to get app data directory: {}", "Failed to create app data directory: {}",
// "Failed to open database: {}", "Failed to enable foreign keys: {}", then one text per created table,
// index, full-text table and trigger ("Failed to create transcriptions table: {}", ...).
[[nodiscard]] std::expected<Connection, std::string> init_database(framework::App& app);
// The same in a given folder (the data folder's resolution already done).
[[nodiscard]] std::expected<Connection, std::string> init_database_in(const std::filesystem::path& folder);

// Runs "SELECT 1" under the lock. Answers "Database initialized successfully"; errors
// "Failed to acquire database lock: {}", "Database connection failed: {}".
[[nodiscard]] std::expected<std::string, std::string> probe_database(DbState& state);

}  // namespace voxlane::db
