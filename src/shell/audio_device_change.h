#pragma once

#include "framework/app.h"

namespace voxlane::shell {

// The device listener's callback: hands a device notice to the managed AudioCaptureManager under
// its lock; nothing happens when the manager is not registered.
void on_audio_device_change(framework::App& app);

}  // namespace voxlane::shell
