// The waits between attempts to reach the sound server again after it went away: 250 ms, doubled
// after each failed attempt up to 5 s, and back to the start once an attempt succeeds. A server that
// restarts is found within a fraction of a second; one that stays away costs one attempt every 5 s.
#pragma once

#include <algorithm>
#include <chrono>

namespace voxlane::audio {

class ReconnectBackoff {
  public:
    static constexpr std::chrono::milliseconds k_first{250};
    static constexpr std::chrono::milliseconds k_cap{5000};

    // The wait before the next attempt; each call after a failure doubles the one after it.
    [[nodiscard]] std::chrono::milliseconds next() {
        const auto wait = m_wait;
        m_wait = std::min(m_wait * 2, k_cap);
        return wait;
    }
    // After a successful attempt.
    void reset() { m_wait = k_first; }

  private:
    std::chrono::milliseconds m_wait = k_first;
};

}  // namespace voxlane::audio
