/*
 * Hands out the one database connection under a timed mutex, and refuses it once a holder has
 * failed or the connection is closed.
 */
#include "db/db_state.h"

#include <fmt/format.h>

namespace voxlane::db {

DbState::Lock::~Lock() {
    // A moved-from guard owns nothing and cannot poison; comparing with the count at construction
    // ignores exceptions already in flight when the lock was taken.
    if (m_lock.owns_lock() && std::uncaught_exceptions() > m_exceptions) m_state->m_poisoned = true;
}

std::expected<DbState::Lock, std::string> DbState::lock() {
    std::unique_lock guard(m_mutex);
    if (m_closed) return std::unexpected(std::string(k_closed_text));
    if (m_poisoned) return std::unexpected(std::string(k_poisoned_lock_text));
    return Lock(this, std::move(guard));
}

bool DbState::close(std::chrono::milliseconds bound) {
    std::unique_lock guard(m_mutex, std::defer_lock);
    if (!guard.try_lock_for(bound)) return false;
    if (m_closed) return true;
    m_closed = true;
    m_connection.reset();
    return true;
}

std::expected<DbState::Lock, std::string> acquire(DbState& state) {
    auto lock = state.lock();
    if (!lock) return std::unexpected(fmt::format("Failed to acquire database lock: {}", lock.error()));
    return lock;
}

}  // namespace voxlane::db
