// Capture on PulseAudio: input devices are the sources that are not monitors of an output; streams
// are float32 at the source's own rate and channel count, built corked with ~10 ms fragments.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/capture_stream.h"
#include "audio/pulse/pulse_context.h"

namespace voxlane::audio::pulse {

// What one look at the server finds: the input devices in server order and the default one.
struct InputDeviceList {
    std::vector<InputDevice> devices;
    std::optional<InputDevice> default_device;
};

// Lists on an existing connection (lock not held by the caller).
[[nodiscard]] std::expected<InputDeviceList, std::string> list_input_devices(PulseContext& pa);
// Lists on a connection of its own, on the calling thread, with bounded waits.
[[nodiscard]] std::expected<InputDeviceList, std::string> list_input_devices();

// The backend of the audio thread; connects on first use and again after the server went away.
[[nodiscard]] std::shared_ptr<CaptureBackend> make_capture_backend();

}  // namespace voxlane::audio::pulse
