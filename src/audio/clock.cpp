/*
 * Implements the clock with the standard library: timestamps come from the system clock, which can
 * be adjusted, and deadlines from the steady clock, which never runs backwards.
 */
#include "audio/clock.h"

#include <thread>

namespace voxlane::audio {

namespace {
class SystemClock final : public Clock {
  public:
    std::uint64_t wall_ms() const override {
        const auto since = std::chrono::system_clock::now().time_since_epoch();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
        return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
    }
    Instant now() const override { return std::chrono::steady_clock::now(); }
    void sleep_for(std::chrono::milliseconds span) override { std::this_thread::sleep_for(span); }
    // Can also return on a spurious wakeup, so callers must recheck their condition afterwards.
    void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Instant deadline) override {
        cv.wait_until(lock, deadline);
    }
};
}  // namespace

std::shared_ptr<Clock> system_clock() {
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}

}  // namespace voxlane::audio
