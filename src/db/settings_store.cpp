/*
 * Reads, writes, lists and deletes rows of one SQLite key-value table, answering each call with a
 * value or an error text. The functions that take a DbState acquire its lock and run one statement
 * on the connection behind it; those that take a bare connection leave locking to their caller.
 * get_setting joins the two layers by calling read_setting under its own lock. The table has to
 * exist before the other statements here can be prepared.
 */
#include "db/settings_store.h"

#include <fmt/format.h>

#include "db/row_list.h"
#include "db/sqlite.h"

namespace voxlane::db {

namespace {

// IF NOT EXISTS leaves a table already in the file as it is, so a column changed here reaches only
// newly created tables. `updated_at` may be NULL, which is why get_all_settings reads it as
// optional.
constexpr const char* k_create_table =
    "CREATE TABLE IF NOT EXISTS local_settings (\n"
    "    key TEXT PRIMARY KEY,\n"
    "    value TEXT NOT NULL,\n"
    "    updated_at TEXT DEFAULT (datetime('now'))\n"
    ")";
constexpr std::string_view k_select_value = "SELECT value FROM local_settings WHERE key = ?1";
constexpr std::string_view k_set =
    "INSERT OR REPLACE INTO local_settings (key, value, updated_at) "
    "VALUES (?1, ?2, datetime('now'))";
// Leaves out `updated_at`: REPLACE deletes the old row and inserts a fresh one, so the column
// default supplies the time and the old time does not survive.
constexpr std::string_view k_replace_value =
    "INSERT OR REPLACE INTO local_settings (key, value) VALUES (?1, ?2)";
constexpr std::string_view k_delete = "DELETE FROM local_settings WHERE key = ?1";
constexpr std::string_view k_select_all = "SELECT key, value, updated_at FROM local_settings ORDER BY key";

}  // namespace

std::expected<void, std::string> create_local_settings_table(sqlite3* connection) {
    return execute(connection, k_create_table);
}

std::expected<std::optional<std::string>, std::string> read_setting(sqlite3* connection,
                                                                    std::string_view key) {
    auto statement = Statement::prepare(connection, k_select_value);
    if (!statement) return fail("Failed to prepare query", statement.error());
    if (auto bound = statement->bind_text(1, key); !bound)
        return fail("Failed to execute query", bound.error());
    auto row = statement->step();
    if (!row) return fail("Failed to execute query", row.error());
    // A missing key is a success holding an empty optional, which keeps it apart from a failed
    // read. `key` is the primary key, so one step is enough.
    if (!*row) return std::optional<std::string>{};
    auto value = statement->text(0);
    if (!value) return fail("Failed to execute query", value.error());
    return std::optional<std::string>(std::move(*value));
}

std::expected<void, std::string> replace_setting_value(sqlite3* connection, std::string_view key,
                                                       std::string_view value) {
    auto statement = Statement::prepare(connection, k_replace_value);
    if (!statement) return std::unexpected(statement.error());
    auto done = statement->run_with(key, value);
    if (!done) return std::unexpected(done.error());
    return {};
}

std::expected<std::optional<std::string>, std::string> get_setting(DbState& state, std::string_view key) {
    auto lock = acquire(state);
    if (!lock) return std::unexpected(lock.error());
    return read_setting(lock->connection(), key);
}

std::expected<void, std::string> set_setting(DbState& state, std::string_view key, std::string_view value) {
    // Declared before the statement and so destroyed after it: the statement is reset and given
    // back while the lock is still held.
    auto lock = acquire(state);
    if (!lock) return std::unexpected(lock.error());
    auto statement = Statement::prepare(lock->connection(), k_set);
    if (!statement) return fail("Failed to set setting", statement.error());
    auto done = statement->run_with(key, value);
    if (!done) return fail("Failed to set setting", done.error());
    return {};
}

std::expected<bool, std::string> delete_setting(DbState& state, std::string_view key) {
    auto lock = acquire(state);
    if (!lock) return std::unexpected(lock.error());
    auto statement = Statement::prepare(lock->connection(), k_delete);
    if (!statement) return fail("Failed to delete setting", statement.error());
    auto changed = statement->run_with(key);
    if (!changed) return fail("Failed to delete setting", changed.error());
    // The primary key allows at most one match, so the count is 0 or 1; deleting an absent key
    // yields false, not an error.
    return *changed > 0;
}

std::expected<std::vector<LocalSetting>, std::string> get_all_settings(DbState& state) {
    auto lock = acquire(state);
    if (!lock) return std::unexpected(lock.error());
    auto statement = Statement::prepare(lock->connection(), k_select_all);
    if (!statement) return fail("Failed to prepare query", statement.error());
    std::vector<LocalSetting> settings;
    for (;;) {
        auto row = statement->step();
        // A failure on one row ends the whole call, and the rows gathered so far are dropped.
        if (!row) return fail("Failed to collect results", row.error());
        if (!*row) break;
        auto key = statement->text(0);
        if (!key) return fail("Failed to collect results", key.error());
        auto value = statement->text(1);
        if (!value) return fail("Failed to collect results", value.error());
        auto updated_at = statement->optional_text(2);
        if (!updated_at) return fail("Failed to collect results", updated_at.error());
        settings.push_back({std::move(*key), std::move(*value), std::move(*updated_at)});
    }
    return settings;
}

}  // namespace voxlane::db
