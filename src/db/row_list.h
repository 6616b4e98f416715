// Reading a whole result set into records: the list is returned whole or not at all.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "db/sqlite.h"

namespace voxlane::db {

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

}  // namespace voxlane::db
