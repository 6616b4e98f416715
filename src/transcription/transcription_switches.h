// The two switches of the native transcription path. Neither is persisted: every start begins with
// native transcription on and tutorial mode off.
#pragma once

namespace voxlane::transcription {

// Stores `enabled` in NATIVE_TRANSCRIPTION_ENABLED and logs "Native transcription enabled|disabled".
void set_native_transcription_enabled(bool enabled);
[[nodiscard]] bool is_native_transcription_enabled();

// Stores `enabled` in TUTORIAL_MODE; while it is on, finished native dictations are not written to
// the history.
void set_tutorial_mode(bool enabled);

}  // namespace voxlane::transcription
