/*
 * Turns SQLite C calls into values or error texts and reuses compiled statements across calls.
 * Statement::prepare first asks a process-wide cache for an idle statement of the same connection
 * and text and compiles only on a miss; when the Statement is destroyed, its deleter hands the
 * handle back. open_connection registers a connection with the cache and close_connection removes
 * it before closing, so idle statements are kept only for registered connections. Callers bind,
 * step and then read columns of the current row.
 */
#include "db/sqlite.h"

#include <fmt/format.h>

#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace voxlane::db {

namespace {

const char* storage_class_name(int type) {
    switch (type) {
        case SQLITE_INTEGER:
            return "Integer";
        case SQLITE_FLOAT:
            return "Real";
        case SQLITE_TEXT:
            return "Text";
        case SQLITE_BLOB:
            return "Blob";
        default:
            return "Null";
    }
}

// Idle prepared statements by connection and SQL text. Connections are used by one thread at a time
// under their owner's lock, but two connections may be used by two threads at once: one mutex guards the
// map itself.
class StatementCache {
  public:
    // A kept statement for this text, taken out of the cache, or null.
    sqlite3_stmt* take(sqlite3* connection, std::string_view sql) {
        // Erasing the entry under the mutex makes the taker its sole owner; a second prepare of
        // the same text in the meantime finds nothing and compiles its own copy.
        std::lock_guard lock(m_mutex);
        auto found = m_idle.find(Key{connection, std::string(sql)});
        if (found == m_idle.end()) return nullptr;
        sqlite3_stmt* statement = found->second;
        m_idle.erase(found);
        return statement;
    }

    // Keeps a statement whose user is done with it; one per text is enough (a second idle copy of the
    // same text, one past the limit, or one whose connection is already closing is finalized, the last so
    // that the close can complete).
    void give_back(sqlite3_stmt* statement) {
        // Both calls come before the statement is visible to another taker: the reset ends a
        // result set left half read, and clearing drops the bound values. The reset's return code
        // only repeats an error that step has already reported.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        sqlite3* connection = sqlite3_db_handle(statement);
        const char* sql = sqlite3_sql(statement);
        {
            std::lock_guard lock(m_mutex);
            // The tests run left to right, so an insert is tried only for a registered connection
            // and while there is room. When the key is already present, try_emplace inserts
            // nothing and the statement goes on to be finalized.
            if (sql != nullptr && m_open.contains(connection) && m_idle.size() < k_limit &&
                m_idle.try_emplace(Key{connection, sql}, statement).second) {
                return;
            }
        }
        sqlite3_finalize(statement);
    }

    void opened(sqlite3* connection) {
        std::lock_guard lock(m_mutex);
        m_open.insert(connection);
    }

    void forget(sqlite3* connection) {
        std::vector<sqlite3_stmt*> gone;
        {
            std::lock_guard lock(m_mutex);
            m_open.erase(connection);
            // Keys sort by connection first, so the entries of one connection lie side by side;
            // the walk ends at the first entry of another.
            for (auto it = m_idle.lower_bound(Key{connection, {}}); it != m_idle.end() && it->first.first == connection;) {
                gone.push_back(it->second);
                it = m_idle.erase(it);
            }
        }
        // Finalized after the mutex is released, so that other threads' prepares do not wait for
        // it.
        for (auto* statement : gone) sqlite3_finalize(statement);
    }

  private:
    using Key = std::pair<sqlite3*, std::string>;
    // Well above the number of distinct statements the program prepares.
    static constexpr std::size_t k_limit = 256;
    std::mutex m_mutex;
    std::map<Key, sqlite3_stmt*, std::less<>> m_idle;
    std::set<sqlite3*> m_open;
};

StatementCache& statement_cache() {
    static auto* cache = new StatementCache;  // never destroyed: connections may close during exit
    return *cache;
}

}  // namespace

void close_connection(sqlite3* connection) {
    if (connection == nullptr) return;
    // Has to come before the close: it finalizes the idle statements and unregisters the
    // connection, so a Statement still in use is later finalized, not cached. sqlite3_close_v2
    // accepts such leftovers and frees the connection once the last of them is gone.
    statement_cache().forget(connection);
    sqlite3_close_v2(connection);
}

void Statement::Finalizer::operator()(sqlite3_stmt* statement) const { statement_cache().give_back(statement); }

std::string error_text(sqlite3* connection) {
    // SQLite may overwrite its message at the next call on the connection, so the text is copied
    // into the returned string.
    const char* message = connection ? sqlite3_errmsg(connection) : nullptr;
    return message ? message : "out of memory";
}

std::expected<Connection, std::string> open_connection(const std::string& path) {
    sqlite3* raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // Takes ownership before the result is checked, because SQLite can hand out a handle even when
    // opening fails, and that handle must still be closed.
    Connection connection(raw);
    if (rc != SQLITE_OK) {
        std::string message = raw ? error_text(raw) : sqlite3_errstr(rc);
        return std::unexpected(fmt::format("{}: {}", message, path));
    }
    statement_cache().opened(raw);
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, k_busy_timeout_ms);
    return connection;
}

std::expected<void, std::string> execute(sqlite3* connection, const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(connection, sql, nullptr, nullptr, &message);
    if (rc == SQLITE_OK) return {};
    // Copied before sqlite3_free releases SQLite's buffer; without a message, the result code
    // supplies the text.
    std::string text = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    return std::unexpected(std::move(text));
}

// Decodes one code point per round: the lead byte tells how many continuation bytes follow, and
// each adds six bits. E2 82 AC starts with code 2, grows to 130 and then to 8364 (U+20AC). Empty
// text is valid.
bool is_valid_utf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        int extra = 0;
        std::uint32_t code = 0;
        if (c < 0x80) {
            ++p;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // A sequence takes extra + 1 bytes: with two bytes left and extra at 2 it is cut short,
        // and going on would read past the end.
        if (end - p <= extra) return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr std::uint32_t k_min[] = {0, 0x80, 0x800, 0x10000};
        // k_min is indexed by the number of continuation bytes. C0 80 decodes to 0, below the 0x80
        // that two bytes must reach, and is refused; ED A0 80 decodes to 0xD800, a surrogate.
        if (code < k_min[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        p += extra + 1;
    }
    return true;
}

std::expected<Statement, std::string> Statement::prepare(sqlite3* connection, std::string_view sql) {
    if (sqlite3_stmt* kept = statement_cache().take(connection, sql)) return Statement(connection, kept);
    sqlite3_stmt* raw = nullptr;
    // The length is passed along, so `sql` needs no terminating NUL. The persistent flag tells
    // SQLite that the statement will be kept for long.
    const int rc = sqlite3_prepare_v3(connection, sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(raw);
        return std::unexpected(error_text(connection));
    }
    return Statement(connection, raw);
}

std::expected<void, std::string> Statement::check_bind(int rc) const {
    if (rc == SQLITE_OK) return {};
    return std::unexpected(error_text(m_connection));
}

std::expected<void, std::string> Statement::bind_text(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so `value` may go away before the
    // statement runs.
    return check_bind(sqlite3_bind_text64(m_statement.get(), index, value.data(), value.size(),
                                          SQLITE_TRANSIENT, SQLITE_UTF8));
}

std::expected<void, std::string> Statement::bind_int64(int index, std::int64_t value) {
    return check_bind(sqlite3_bind_int64(m_statement.get(), index, value));
}

std::expected<void, std::string> Statement::bind_double(int index, double value) {
    return check_bind(sqlite3_bind_double(m_statement.get(), index, value));
}

std::expected<void, std::string> Statement::bind_null(int index) {
    return check_bind(sqlite3_bind_null(m_statement.get(), index));
}

std::expected<void, std::string> Statement::bind_optional_text(int index,
                                                               const std::optional<std::string>& value) {
    return value ? bind_text(index, *value) : bind_null(index);
}

std::expected<void, std::string> Statement::bind_optional_int64(int index,
                                                                std::optional<std::int64_t> value) {
    return value ? bind_int64(index, *value) : bind_null(index);
}

std::expected<void, std::string> Statement::bind_optional_double(int index, std::optional<double> value) {
    return value ? bind_double(index, *value) : bind_null(index);
}

std::expected<bool, std::string> Statement::step() {
    const int rc = sqlite3_step(m_statement.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return std::unexpected(error_text(m_connection));
}

std::expected<std::int64_t, std::string> Statement::run() {
    for (;;) {
        auto row = step();
        if (!row) return std::unexpected(row.error());
        if (!*row) break;
    }
    // The count belongs to the connection, not to this statement, so it is read straight after the
    // loop, before another write can replace it.
    return sqlite3_changes64(m_connection);
}

int Statement::column_type(int column) const { return sqlite3_column_type(m_statement.get(), column); }

std::string Statement::type_error(int column) const {
    const char* name = sqlite3_column_name(m_statement.get(), column);
    return fmt::format("Invalid column type {} at index: {}, name: {}",
                       storage_class_name(column_type(column)), column, name ? name : "");
}

std::expected<std::string, std::string> Statement::text(int column) const {
    // Checked before the read, because sqlite3_column_text would turn a number into text without
    // complaint.
    if (column_type(column) != SQLITE_TEXT) return std::unexpected(type_error(column));
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement.get(), column));
    // Asked after sqlite3_column_text, so it is the byte length of that same text; building the
    // string from it keeps embedded NULs.
    const int size = sqlite3_column_bytes(m_statement.get(), column);
    std::string value(data ? data : "", static_cast<std::size_t>(size));
    if (!is_valid_utf8(value)) {
        return std::unexpected(fmt::format("Invalid UTF-8 text at index: {}", column));
    }
    return value;
}

std::expected<std::optional<std::string>, std::string> Statement::optional_text(int column) const {
    // NULL is tested first because text would report it as a wrong type.
    if (column_type(column) == SQLITE_NULL) return std::optional<std::string>{};
    auto value = text(column);
    if (!value) return std::unexpected(value.error());
    return std::optional<std::string>(std::move(*value));
}

std::expected<std::optional<double>, std::string> Statement::optional_real(int column) const {
    switch (column_type(column)) {
        case SQLITE_NULL:
            return std::optional<double>{};
        case SQLITE_FLOAT:
        case SQLITE_INTEGER:
            return std::optional<double>(sqlite3_column_double(m_statement.get(), column));
        default:
            return std::unexpected(type_error(column));
    }
}

std::expected<std::optional<std::int64_t>, std::string> Statement::optional_int64(int column) const {
    if (column_type(column) == SQLITE_NULL) return std::optional<std::int64_t>{};
    auto value = int64(column);
    if (!value) return std::unexpected(value.error());
    return std::optional<std::int64_t>(*value);
}

std::expected<std::optional<std::int32_t>, std::string> Statement::optional_int32(int column) const {
    if (column_type(column) == SQLITE_NULL) return std::optional<std::int32_t>{};
    auto value = int32(column);
    if (!value) return std::unexpected(value.error());
    return std::optional<std::int32_t>(*value);
}

std::expected<std::int64_t, std::string> Statement::int64(int column) const {
    // Nothing is converted: a stored REAL 3.0 is an error here, while optional_real accepts an
    // INTEGER.
    if (column_type(column) != SQLITE_INTEGER) return std::unexpected(type_error(column));
    return sqlite3_column_int64(m_statement.get(), column);
}

std::expected<std::int32_t, std::string> Statement::int32(int column) const {
    auto value = int64(column);
    if (!value) return std::unexpected(value.error());
    // Compared while still 64 bits wide, since narrowing first would hide the overflow: 2147483648
    // is one past the maximum and becomes an error, not a negative number.
    if (*value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max()) {
        return std::unexpected(fmt::format("Integer {} out of range at index: {}", *value, column));
    }
    return static_cast<std::int32_t>(*value);
}

}  // namespace voxlane::db
