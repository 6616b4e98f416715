// The capture module's logger, target "voxlane_desktop_lib::audio".
#pragma once

#include "framework/log.h"

namespace voxlane::audio {

[[nodiscard]] inline std::shared_ptr<spdlog::logger> audio_log() { return log::module("audio"); }

}  // namespace voxlane::audio
