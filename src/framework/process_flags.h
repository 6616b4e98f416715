// The program's process-wide flags, declared together. Nothing else is global.
#pragma once

#include <atomic>

namespace voxlane {

// Code context is captured for editors; replaced at start-up from the `vibe_coding_enabled` setting.
extern std::atomic<bool> VIBE_CODING_ENABLED;
// Recordings are transcribed by the native client (off: the web interface streams them itself).
extern std::atomic<bool> NATIVE_TRANSCRIPTION_ENABLED;
// The onboarding tutorial is running: its dictations are not written to the history.
extern std::atomic<bool> TUTORIAL_MODE;
// The start-up warm-up has finished.
extern std::atomic<bool> WARMUP_COMPLETE;
// The main window has the keyboard focus.
extern std::atomic<bool> VOXLANE_WINDOW_FOCUSED;
// The current recording was started while our own window had the focus.
extern std::atomic<bool> WAS_RECORDING_STARTED_IN_VOXLANE;

}  // namespace voxlane
