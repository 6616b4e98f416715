/*
 * Reduces the sound server's input devices to names with a default flag; a failed query comes back
 * as an error, distinct from an empty list.
 */
#include "audio/audio_devices.h"

#include "audio/audio_log.h"
#include "audio/pulse/pulse_capture.h"

namespace voxlane::audio {

std::expected<std::vector<AudioDeviceInfo>, std::string> list_audio_devices() {
    auto list = pulse::list_input_devices();
    if (!list) return std::unexpected("Failed to enumerate input devices: " + list.error());
    std::vector<AudioDeviceInfo> out;
    // Without a default device no entry is marked.
    for (const auto& device : list->devices)
        out.push_back({device.name, list->default_device && list->default_device->name == device.name});
    audio_log()->info("Listed {} audio input devices", out.size());
    return out;
}

}  // namespace voxlane::audio
