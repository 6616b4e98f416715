// The device listener: turns the sound server's device notices into calls of one callback without
// arguments. It knows nothing of devices beyond telling a device change from a property change.
#pragma once

#include <functional>
#include <memory>
#include <thread>

namespace voxlane::audio {

using DeviceChangeCallback = std::function<void()>;

// Stores the callback in the process-wide slot the first time; later callbacks are discarded with
// the warn "[AudioDeviceListener] callback already installed; ignoring duplicate". Returns the stored
// callback, valid until the process ends.
const DeviceChangeCallback& install_device_change_callback(DeviceChangeCallback callback);

namespace pulse {
struct ListenerStop;
}

// The running listener thread. Stopping (or destroying) it ends the thread and waits for it, so the
// callback is not called afterwards.
class AudioDeviceListener {
  public:
    AudioDeviceListener(std::shared_ptr<pulse::ListenerStop> stop, std::thread thread);
    AudioDeviceListener(const AudioDeviceListener&) = delete;
    AudioDeviceListener& operator=(const AudioDeviceListener&) = delete;
    ~AudioDeviceListener();
    void stop();

  private:
    std::shared_ptr<pulse::ListenerStop> m_stop;
    std::thread m_thread;
};

// Installs the callback and starts the thread "voxlane-audio-device-listener", which subscribes to
// the server's device notices and calls the callback on itself for each one, never inside a
// sound-server callback. None, and nothing reported, when the thread cannot start.
[[nodiscard]] std::unique_ptr<AudioDeviceListener> start_audio_device_listener(DeviceChangeCallback callback);

}  // namespace voxlane::audio
