// The device listener: turns the sound server's device notices into calls of one callback without
// arguments. It knows nothing of devices beyond telling a device change from a property change.
#pragma once

#include <functional>

namespace voxlane::audio {

using DeviceChangeCallback = std::function<void()>;

// Stores the callback in the process-wide slot the first time; later callbacks are discarded with
// the warn "[AudioDeviceListener] callback already installed; ignoring duplicate". Returns the stored
// callback, valid until the process ends.
const DeviceChangeCallback& install_device_change_callback(DeviceChangeCallback callback);

// Installs the callback and starts the detached thread "voxlane-audio-device-listener", which
// subscribes to the server's device notices and calls the callback on itself for each one, never
// inside a sound-server callback. Nothing is reported when the thread cannot start.
void start_audio_device_listener(DeviceChangeCallback callback);

}  // namespace voxlane::audio
