// Feedback-sound output on PulseAudio: one connection, bound to the sink that was the default when
// it opened; every play is a new playback stream that writes its sound, drains and frees itself.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "audio/audio_playback.h"

namespace voxlane::audio::pulse {

// Fails with the server's text when there is no server, or "no default output device".
[[nodiscard]] std::expected<std::unique_ptr<SoundOutput>, std::string> open_default_output();

}  // namespace voxlane::audio::pulse
