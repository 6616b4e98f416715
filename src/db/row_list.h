// Reading result sets into records and running single-statement changes, with the error texts that
// every store shares: a list is returned whole or not at all.
#pragma once

#include <fmt/format.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/db_state.h"
#include "db/sqlite.h"

namespace voxlane::db {

// "{what}: {cause}", the form of every database failure text.
[[nodiscard]] inline std::unexpected<std::string> fail(std::string_view what, const std::string& cause) {
    return std::unexpected(fmt::format("{}: {}", what, cause));
}

// Steps `statement` to its end, mapping each row with `map` (Statement -> expected<Row>). The first failing
// step or row ends the read with its error (SQLite's or the mapper's text); rows read before it are dropped.
template <class Map>
[[nodiscard]] auto collect_rows(Statement& statement, Map map)
    -> std::expected<std::vector<typename std::invoke_result_t<Map, const Statement&>::value_type>,
                     std::string> {
    using Row = typename std::invoke_result_t<Map, const Statement&>::value_type;
    std::vector<Row> rows;
    for (;;) {
        auto more = statement.step();
        if (!more) return std::unexpected(more.error());
        if (!*more) return rows;
        auto row = map(static_cast<const Statement&>(statement));
        if (!row) return std::unexpected(row.error());
        rows.push_back(std::move(*row));
    }
}

// Runs the query `sql` under the database lock, binding with `bind` (Statement& -> expected<void>), and
// reads every row with `map`. Errors: the lock's text, "Failed to prepare query: {}",
// "Failed to execute query: {}", "Failed to collect results: {}".
template <class Bind, class Map>
[[nodiscard]] auto query_rows(DbState& state, std::string_view sql, const Bind& bind, Map map)
    -> decltype(collect_rows(std::declval<Statement&>(), map)) {
    auto lock = acquire(state);
    if (!lock) return std::unexpected(lock.error());
    auto statement = Statement::prepare(lock->connection(), sql);
    if (!statement) return fail("Failed to prepare query", statement.error());
    if (auto bound = bind(*statement); !bound) return fail("Failed to execute query", bound.error());
    auto rows = collect_rows(*statement, map);
    if (!rows) return fail("Failed to collect results", rows.error());
    return rows;
}

// As query_rows for a query of at most one row: none when it has no row. A row that cannot be read fails
// with "Failed to execute query: {}".
template <class Bind, class Map>
[[nodiscard]] auto query_row(DbState& state, std::string_view sql, const Bind& bind, Map map)
    -> std::expected<std::optional<typename std::invoke_result_t<Map, const Statement&>::value_type>,
                     std::string> {
    using Row = typename std::invoke_result_t<Map, const Statement&>::value_type;
    auto lock = acquire(state);
    if (!lock) return std::unexpected(lock.error());
    auto statement = Statement::prepare(lock->connection(), sql);
    if (!statement) return fail("Failed to prepare query", statement.error());
    if (auto bound = bind(*statement); !bound) return fail("Failed to execute query", bound.error());
    auto more = statement->step();
    if (!more) return fail("Failed to execute query", more.error());
    if (!*more) return std::optional<Row>{};
    auto row = map(static_cast<const Statement&>(*statement));
    if (!row) return fail("Failed to execute query", row.error());
    return std::optional<Row>(std::move(*row));
}

// Runs one INSERT, UPDATE or DELETE under the database lock; answers the number of rows it changed.
// Errors: the lock's text, or "{what}: {SQLite's message}".
template <class Bind>
[[nodiscard]] std::expected<std::int64_t, std::string> run_change(DbState& state, std::string_view sql,
                                                                  std::string_view what, const Bind& bind) {
    auto lock = acquire(state);
    if (!lock) return std::unexpected(lock.error());
    auto statement = Statement::prepare(lock->connection(), sql);
    if (!statement) return fail(what, statement.error());
    if (auto bound = bind(*statement); !bound) return fail(what, bound.error());
    auto changed = statement->run();
    if (!changed) return fail(what, changed.error());
    return *changed;
}

}  // namespace voxlane::db
