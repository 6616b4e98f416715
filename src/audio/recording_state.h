/*
 * Gives the phase of a recording as an enumeration and maps it to constant text, with "idle" also
 * covering a value outside the enumerators.
 */
#pragma once

#include <string_view>

namespace voxlane::audio {

enum class RecordingState { Idle, Recording, Stopping };

// "idle", "recording", "stopping".
[[nodiscard]] constexpr std::string_view to_text(RecordingState state) {
    switch (state) {
        case RecordingState::Recording: return "recording";
        case RecordingState::Stopping: return "stopping";
        case RecordingState::Idle: break;
    }
    return "idle";
}

}  // namespace voxlane::audio
