// A record behind a mutex that a failing holder poisons, as the database state does: a holder that
// leaves by an exception may have left the record half-updated, so every later lock reports it.
#pragma once

#include <exception>
#include <expected>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace voxlane::hotkey {

// The lock's own text once a holder failed while holding it.
inline constexpr std::string_view k_poisoned_lock_text = "poisoned lock: another task failed inside";

template <class T>
class LockedRecord {
  public:
    class Lock {
      public:
        Lock(Lock&&) noexcept = default;
        Lock& operator=(Lock&&) = delete;
        ~Lock() {
            if (m_owner && std::uncaught_exceptions() > m_exceptions) m_owner->m_poisoned = true;
        }
        T& operator*() const { return m_owner->m_record; }
        T* operator->() const { return &m_owner->m_record; }

      private:
        friend class LockedRecord;
        Lock(LockedRecord* owner, std::unique_lock<std::mutex> lock)
            : m_owner(owner), m_lock(std::move(lock)), m_exceptions(std::uncaught_exceptions()) {}
        LockedRecord* m_owner;
        std::unique_lock<std::mutex> m_lock;
        int m_exceptions;
    };

    LockedRecord() = default;
    explicit LockedRecord(T record) : m_record(std::move(record)) {}
    LockedRecord(const LockedRecord&) = delete;
    LockedRecord& operator=(const LockedRecord&) = delete;

    // The held lock, or k_poisoned_lock_text (the lock is then released again at once).
    [[nodiscard]] std::expected<Lock, std::string> lock() {
        std::unique_lock guard(m_mutex);
        if (m_poisoned) return std::unexpected(std::string(k_poisoned_lock_text));
        return Lock(this, std::move(guard));
    }

  private:
    std::mutex m_mutex;
    bool m_poisoned = false;
    T m_record;
};

}  // namespace voxlane::hotkey
