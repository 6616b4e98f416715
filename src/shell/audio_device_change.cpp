/*
 * Passes a device-change event on to the registered capture manager, holding that manager's own
 * mutex across both the log line and the notification.
 */
#include "shell/audio_device_change.h"

#include <mutex>

#include "audio/audio_capture.h"
#include "framework/log.h"

namespace voxlane::shell {

void on_audio_device_change(framework::App& app) {
    auto manager = app.states().get<audio::AudioCaptureManager>();
    if (!manager) return;
    std::lock_guard lock(manager->mutex());
    log::root()->info("[AudioDeviceListener] device-change event \u2192 notifying manager");
    manager->notify_device_changed();
}

}  // namespace voxlane::shell
