// Time as the capture code sees it: wall-clock milliseconds for timestamps, a monotonic clock for
// waits. Tests replace it so that the stop wait and the watchdog run without sleeping.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace voxlane::audio {

class Clock {
  public:
    using Instant = std::chrono::steady_clock::time_point;
    virtual ~Clock() = default;
    // Milliseconds since the Unix epoch; 0 when the system clock reads earlier than the epoch.
    [[nodiscard]] virtual std::uint64_t wall_ms() const = 0;
    [[nodiscard]] virtual Instant now() const = 0;
    virtual void sleep_for(std::chrono::milliseconds span) = 0;
    // Waits on `cv` for a notification or until `deadline` on this clock, whichever comes first.
    virtual void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                            Instant deadline) = 0;
};

// The system clocks, shared by every caller.
[[nodiscard]] std::shared_ptr<Clock> system_clock();

// Whole milliseconds between two instants, 0 when `to` is before `from`.
[[nodiscard]] inline std::uint64_t elapsed_ms(Clock::Instant from, Clock::Instant to) {
    if (to <= from) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

// Milliseconds with a fraction, for the [LATENCY] lines.
[[nodiscard]] inline double elapsed_ms_fraction(Clock::Instant from, Clock::Instant to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace voxlane::audio
