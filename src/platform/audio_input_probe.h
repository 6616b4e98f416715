// A one-off look at the system's default audio input device, without opening a stream.
#pragma once

#include <expected>
#include <string>

namespace voxlane::platform {

struct InputProbeError {
    enum class Kind {
        NoDevice,          // no sound server or no default input device
        ConfigUnreadable,  // the default device's input format cannot be read
    };
    Kind kind;
    std::string detail;  // the sound server's text for ConfigUnreadable
};

// The default input device's display name ("" when it has none), or why there is none. Blocks for
// the round trips to the sound server.
[[nodiscard]] std::expected<std::string, InputProbeError> probe_default_input_device();

}  // namespace voxlane::platform
