// Start-up steps with their durations, at debug level: where the time to the first paint goes.
#pragma once

#include <glib.h>
#include <spdlog/spdlog.h>

#include <string_view>

namespace voxlane::framework {

class StepClock {
  public:
    // Logs the time since the clock was made or since the previous step.
    void done(std::string_view step) {
        const gint64 now = g_get_monotonic_time();
        spdlog::debug("[Init] {} took {:.1f} ms", step, double(now - m_last) / 1000.0);
        m_last = now;
    }

  private:
    gint64 m_last = g_get_monotonic_time();
};

}  // namespace voxlane::framework
