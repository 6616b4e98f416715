// Thin RAII layer over the SQLite C interface: one connection handle, prepared statements bound by index,
// typed column reads that refuse values of the wrong storage class.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace voxlane::db {

// Finalizes the connection's kept statements (see Statement), then closes it.
void close_connection(sqlite3* connection);

struct ConnectionCloser {
    void operator()(sqlite3* connection) const { close_connection(connection); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

// The connection's latest error message.
[[nodiscard]] std::string error_text(sqlite3* connection);

// How long a statement waits for a lock another program holds before it fails with "database is
// locked". In write-ahead-log mode readers never hold a writer up; what can is another program's write
// transaction or a checkpoint it forces while its readers finish (a backup tool, a user's query), so
// the wait is long enough to outlast such a tool's pass.
inline constexpr int k_busy_timeout_ms = 15000;

// Opens (creating when missing) the file read-write without SQLite's own mutex; the caller serialises use.
// Waits up to k_busy_timeout_ms for another program's locks. Error: SQLite's message.
[[nodiscard]] std::expected<Connection, std::string> open_connection(const std::string& path);

// Runs one statement without parameters; error: SQLite's message.
[[nodiscard]] std::expected<void, std::string> execute(sqlite3* connection, const char* sql);

// Whether `text` is well-formed UTF-8.
[[nodiscard]] bool is_valid_utf8(std::string_view text);

// A prepared statement. Statements are kept per connection and SQL text once their user is done with
// them (reset, bindings cleared) and handed out again by the next prepare of the same text, so that the
// commands the pages repeat do not compile their SQL on every call; a statement is only ever held by one
// Statement at a time.
class Statement {
  public:
    // Error: SQLite's message.
    [[nodiscard]] static std::expected<Statement, std::string> prepare(sqlite3* connection,
                                                                       std::string_view sql);

    // Parameters are numbered from 1. Errors: SQLite's message.
    [[nodiscard]] std::expected<void, std::string> bind_text(int index, std::string_view value);
    [[nodiscard]] std::expected<void, std::string> bind_int64(int index, std::int64_t value);
    [[nodiscard]] std::expected<void, std::string> bind_double(int index, double value);
    [[nodiscard]] std::expected<void, std::string> bind_null(int index);
    [[nodiscard]] std::expected<void, std::string> bind_optional_text(
        int index, const std::optional<std::string>& value);
    [[nodiscard]] std::expected<void, std::string> bind_optional_int64(int index,
                                                                       std::optional<std::int64_t> value);
    [[nodiscard]] std::expected<void, std::string> bind_optional_double(int index,
                                                                        std::optional<double> value);

    // Binds every argument in order to ?1, ?2, ... : texts, 64-bit integers, doubles, optionals (none as
    // NULL) and nullptr (NULL). Stops at the first failure.
    template <class... Values>
    [[nodiscard]] std::expected<void, std::string> bind_all(const Values&... values) {
        std::expected<void, std::string> result;
        int index = 0;
        ((result ? (result = bind_value(++index, values), 0) : 0), ...);
        return result;
    }

    // True when a row is ready, false when the statement has finished. Error: SQLite's message.
    [[nodiscard]] std::expected<bool, std::string> step();
    // Steps to the end; answers the number of rows the statement changed.
    [[nodiscard]] std::expected<std::int64_t, std::string> run();
    // Binds the values, then runs to the end.
    template <class... Values>
    [[nodiscard]] std::expected<std::int64_t, std::string> run_with(const Values&... values) {
        if (auto bound = bind_all(values...); !bound) return std::unexpected(bound.error());
        return run();
    }

    // Column readers for the current row (columns numbered from 0). A value of another storage class, or
    // text that is not UTF-8, is an error naming the column.
    [[nodiscard]] int column_type(int column) const;
    [[nodiscard]] std::expected<std::string, std::string> text(int column) const;
    [[nodiscard]] std::expected<std::optional<std::string>, std::string> optional_text(int column) const;
    // NULL is absent; INTEGER converts to double; TEXT and BLOB are errors.
    [[nodiscard]] std::expected<std::optional<double>, std::string> optional_real(int column) const;
    // NULL is absent; only INTEGER is accepted.
    [[nodiscard]] std::expected<std::optional<std::int64_t>, std::string> optional_int64(int column) const;
    // NULL is absent; only an INTEGER within 32 signed bits is accepted.
    [[nodiscard]] std::expected<std::optional<std::int32_t>, std::string> optional_int32(int column) const;
    [[nodiscard]] std::expected<std::int64_t, std::string> int64(int column) const;
    [[nodiscard]] std::expected<std::int32_t, std::string> int32(int column) const;

    [[nodiscard]] sqlite3_stmt* handle() const { return m_statement.get(); }

  private:
    struct Finalizer {
        // Gives the statement back to its connection's kept statements (or finalizes it).
        void operator()(sqlite3_stmt* statement) const;
    };
    Statement(sqlite3* connection, sqlite3_stmt* statement)
        : m_connection(connection), m_statement(statement) {}
    [[nodiscard]] std::expected<void, std::string> check_bind(int rc) const;
    std::expected<void, std::string> bind_value(int index, std::string_view value) {
        return bind_text(index, value);
    }
    std::expected<void, std::string> bind_value(int index, const std::string& value) {
        return bind_text(index, value);
    }
    std::expected<void, std::string> bind_value(int index, const char* value) {
        return bind_text(index, value);
    }
    std::expected<void, std::string> bind_value(int index, std::int64_t value) {
        return bind_int64(index, value);
    }
    std::expected<void, std::string> bind_value(int index, std::int32_t value) {
        return bind_int64(index, value);
    }
    std::expected<void, std::string> bind_value(int index, std::uint32_t value) {
        return bind_int64(index, value);
    }
    std::expected<void, std::string> bind_value(int index, double value) { return bind_double(index, value); }
    std::expected<void, std::string> bind_value(int index, std::nullptr_t) { return bind_null(index); }
    std::expected<void, std::string> bind_value(int index, const std::optional<std::string>& value) {
        return bind_optional_text(index, value);
    }
    std::expected<void, std::string> bind_value(int index, std::optional<std::int64_t> value) {
        return bind_optional_int64(index, value);
    }
    std::expected<void, std::string> bind_value(int index, std::optional<double> value) {
        return bind_optional_double(index, value);
    }
    [[nodiscard]] std::string type_error(int column) const;

    sqlite3* m_connection;
    std::unique_ptr<sqlite3_stmt, Finalizer> m_statement;
};

// The first column of the first row of `sql` bound with `values`, as a 64-bit integer, on a held
// connection. Errors: SQLite's message, "no result row".
template <class... Values>
[[nodiscard]] std::expected<std::int64_t, std::string> query_int64(sqlite3* connection, std::string_view sql,
                                                                   const Values&... values) {
    auto statement = Statement::prepare(connection, sql);
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = statement->bind_all(values...); !bound) return std::unexpected(bound.error());
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::unexpected(std::string("no result row"));
    return statement->int64(0);
}

// Reads a row's columns into a record's fields in order; the first failed read is the row's error and
// the reads after it are skipped.
class RowFields {
  public:
    template <class Result, class Field>
    void take(Result result, Field& field) {
        if (!m_error.empty()) return;
        if (result)
            field = std::move(*result);
        else
            m_error = result.error();
    }
    [[nodiscard]] bool failed() const { return !m_error.empty(); }
    [[nodiscard]] std::string error() && { return std::move(m_error); }

  private:
    std::string m_error;
};

}  // namespace voxlane::db
