// The microphone watchdog: one short-lived thread per recording that warns the user when no input
// block has come 5 s after the start.
#pragma once

#include <atomic>
#include <memory>

#include "audio/capture_shared.h"
#include "audio/clock.h"
#include "audio/recording_state.h"

namespace voxlane::framework {
class App;
}

namespace voxlane::audio {

// The body of "voxlane-mic-watchdog". Returns when the first block came, the recording ended, or
// after the warn line and the `overlay:toast`.
void mic_watchdog_loop(std::shared_ptr<std::atomic<bool>> first_callback_seen,
                       std::shared_ptr<Guarded<RecordingState>> state, framework::App& app, Clock& clock);

// Starts the watchdog on a detached thread; nothing happens when the thread cannot be created.
void spawn_mic_watchdog(std::shared_ptr<std::atomic<bool>> first_callback_seen,
                        std::shared_ptr<Guarded<RecordingState>> state, framework::App& app,
                        std::shared_ptr<Clock> clock);

}  // namespace voxlane::audio
