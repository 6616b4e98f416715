/*
 * Defines the process-wide atomic flags with the values they hold until other code stores new
 * ones.
 */
#include "framework/process_flags.h"

namespace voxlane {

std::atomic<bool> VIBE_CODING_ENABLED{true};
std::atomic<bool> NATIVE_TRANSCRIPTION_ENABLED{true};
std::atomic<bool> TUTORIAL_MODE{false};
std::atomic<bool> WARMUP_COMPLETE{false};
std::atomic<bool> VOXLANE_WINDOW_FOCUSED{false};
std::atomic<bool> WAS_RECORDING_STARTED_IN_VOXLANE{false};

}  // namespace voxlane
