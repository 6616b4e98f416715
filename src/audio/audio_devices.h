// The input devices as the web interface lists them.
#pragma once

#include <expected>
#include <string>
#include <vector>

namespace voxlane::audio {

struct AudioDeviceInfo {
    std::string name;
    bool is_default = false;
};

// The input devices in the sound server's order, asked on the calling thread (no manager needed);
// isDefault marks every device whose name equals the default device's. Fails with
// "Failed to enumerate input devices: {}" and the server's text.
[[nodiscard]] std::expected<std::vector<AudioDeviceInfo>, std::string> list_audio_devices();

}  // namespace voxlane::audio
