// The program's one database connection behind one lock. Every user takes the lock for one operation
// (a statement and the reading of its rows, or a fixed sequence such as the dashboard statistics).
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <exception>
#include <expected>
#include <mutex>
#include <string>
#include <string_view>

#include "db/history_pages.h"
#include "db/sqlite.h"

namespace voxlane::db {

// The lock's own text once a holder failed while holding it.
inline constexpr std::string_view k_poisoned_lock_text = "poisoned lock: another task failed inside";
inline constexpr std::string_view k_closed_text = "the database is closed";

class DbState {
  public:
    // Holds the lock for its lifetime. Leaving its scope by an exception poisons the state: the
    // operation in progress may have left the data half-updated, so nothing may continue on it.
    class Lock {
      public:
        Lock(Lock&& other) noexcept = default;
        Lock& operator=(Lock&&) = delete;
        ~Lock();
        [[nodiscard]] sqlite3* connection() const { return m_state->m_connection.get(); }
        [[nodiscard]] PageAnchors& page_anchors() const { return m_state->m_page_anchors; }

      private:
        friend class DbState;
        Lock(DbState* state, std::unique_lock<std::timed_mutex> lock)
            : m_state(state), m_lock(std::move(lock)), m_exceptions(std::uncaught_exceptions()) {}
        DbState* m_state;
        std::unique_lock<std::timed_mutex> m_lock;
        int m_exceptions;
    };

    explicit DbState(Connection connection) : m_connection(std::move(connection)) {}
    DbState(const DbState&) = delete;
    DbState& operator=(const DbState&) = delete;

    // The held lock, or k_poisoned_lock_text (the lock is released again at once), or
    // k_closed_text after `close`.
    [[nodiscard]] std::expected<Lock, std::string> lock();

    // Waits at most `bound` for the operation in progress, then closes the connection for good (the
    // process is ending without its normal way out): every later lock fails. False when the operation
    // still held the connection at the bound: it stays open, and the process may end over it (what
    // was committed is on disk; the unfinished transaction is rolled back at the next open).
    [[nodiscard]] bool close(std::chrono::milliseconds bound);

  private:
    std::timed_mutex m_mutex;
    bool m_poisoned = false;
    bool m_closed = false;
    Connection m_connection;
    PageAnchors m_page_anchors;
};

// lock() with its failure worded as the database operations report it:
// "Failed to acquire database lock: poisoned lock: another task failed inside".
[[nodiscard]] std::expected<DbState::Lock, std::string> acquire(DbState& state);

}  // namespace voxlane::db
