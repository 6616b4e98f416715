// A clock that moves only when told to: sleeps advance it at once (after a 1 ms real pause so that
// other threads run), and waits either advance it to their deadline or poll in 1 ms slices.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "audio/clock.h"

namespace voxlane::test {

class FakeClock final : public audio::Clock {
  public:
    static constexpr std::uint64_t k_wall_base = 1'700'000'000'000;

    // Called after each sleep with the milliseconds since the clock was made.
    void on_sleep(std::function<void(std::uint64_t)> hook) {
        std::lock_guard lock(m_hook_mutex);
        m_hook = std::move(hook);
    }
    // When set, a wait on a condition variable jumps to its deadline instead of polling.
    void set_waits_expire(bool expire) { m_waits_expire = expire; }
    void advance(std::chrono::milliseconds span) { m_ms += static_cast<std::uint64_t>(span.count()); }
    [[nodiscard]] std::uint64_t elapsed() const { return m_ms.load(); }
    // How many waits on a condition variable have begun (a caller that has sent its request waits).
    [[nodiscard]] std::uint64_t waits_begun() const { return m_waits.load(); }

    std::uint64_t wall_ms() const override { return k_wall_base + m_ms.load(); }
    Instant now() const override { return Instant{} + std::chrono::milliseconds(m_ms.load()); }
    void sleep_for(std::chrono::milliseconds span) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        advance(span);
        std::lock_guard lock(m_hook_mutex);
        if (m_hook) m_hook(m_ms.load());
    }
    void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Instant deadline) override {
        ++m_waits;
        if (m_waits_expire) {
            const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Instant{}).count();
            if (static_cast<std::uint64_t>(now_ms) > m_ms) m_ms = static_cast<std::uint64_t>(now_ms);
            return;
        }
        cv.wait_for(lock, std::chrono::milliseconds(1));
    }

  private:
    std::atomic<std::uint64_t> m_ms{0};
    std::atomic<bool> m_waits_expire{false};
    std::atomic<std::uint64_t> m_waits{0};
    std::mutex m_hook_mutex;
    std::function<void(std::uint64_t)> m_hook;
};

}  // namespace voxlane::test
