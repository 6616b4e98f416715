// The stop request shared by the Fn-key hook's threads. Setting it also ends a sleep in `sleep_for`, so
// a thread that polls on a period stops at once instead of at its next tick.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace voxlane::hotkey::fn_key {

class StopFlag {
  public:
    void set() {
        {
            std::lock_guard lock(m_mutex);
            m_set.store(true);
        }
        m_changed.notify_all();
    }
    void clear() { m_set.store(false); }
    [[nodiscard]] bool is_set() const { return m_set.load(); }

    // Sleeps for `period` or until the flag is set; true when it is set.
    bool sleep_for(std::chrono::milliseconds period) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, period, [&] { return m_set.load(); });
    }

  private:
    std::atomic<bool> m_set{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

}  // namespace voxlane::hotkey::fn_key
