// A process-wide slot of the context capture: an optional value behind its own lock, held only to copy
// the value out or to replace it.
#pragma once

#include <mutex>
#include <optional>
#include <utility>

namespace voxlane::insertion {

template <class T>
class GuardedSlot {
  public:
    [[nodiscard]] std::optional<T> copy() {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    // None empties the slot.
    void replace(std::optional<T> value) {
        std::lock_guard lock(m_mutex);
        m_value = std::move(value);
    }

  private:
    std::mutex m_mutex;
    std::optional<T> m_value;
};

}  // namespace voxlane::insertion
