// Pages of one user's history, newest first, read by offset and limit without stepping over every row
// before the offset again: the rows where earlier pages began and ended are remembered, and a page at or
// past such a position starts its walk there (keyset paging behind the offset interface).
#pragma once

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace voxlane::db {

// Positions in one user's history order (timestamp newest first; rows of one timestamp in rowid order) of
// rows seen at those positions. They hold only for the one state of the file they were seen in: a change
// by this connection or any other gives a new version, and the next use drops them all.
class PageAnchors {
  public:
    // The row's place in the order: its timestamp text and its rowid.
    struct Key {
        std::string timestamp;
        std::int64_t rowid = 0;
    };
    // What identifies one state of the file: this connection's change count, SQLite's data version (moved
    // by commits of other connections) and the file's own change counter as the pager sees it.
    using Version = std::array<std::int64_t, 3>;

    // The known position nearest at or before `offset` (above 0) with its row, for this user and version.
    [[nodiscard]] std::optional<std::pair<std::int64_t, Key>> nearest(std::string_view user_id, Version version,
                                                                      std::int64_t offset);
    void remember(std::string_view user_id, Version version, std::int64_t position, Key key);

  private:
    void reset_for(std::string_view user_id, Version version);

    // A page per position is far more than a person scrolls through before the next change.
    static constexpr std::size_t k_limit = 512;
    std::string m_user_id;
    Version m_version{-1, -1, -1};
    std::map<std::int64_t, Key> m_keys;
};

}  // namespace voxlane::db
