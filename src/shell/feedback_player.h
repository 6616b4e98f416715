// The feedback-sound player over the sound files of the embedded web interface, so that the native
// side and the pages play identical recordings.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "audio/audio_playback.h"

namespace voxlane::shell {

// AudioPlaybackManager::create over "/sounds/<name>.wav" of the asset table and the default output.
[[nodiscard]] std::expected<std::shared_ptr<audio::AudioPlaybackManager>, std::string> open_feedback_player();

}  // namespace voxlane::shell
