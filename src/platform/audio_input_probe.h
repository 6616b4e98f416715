// A one-off look at the system's default audio input device, without opening a stream.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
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

// The default input device as the permission probes see it: a monitor of an output records what
// the computer plays, so it never counts as a microphone.
struct DefaultInput {
    std::string id;  // the sound server's name for it
    std::uint8_t channels = 0;
    std::uint32_t sample_rate = 0;
};
using DefaultInputLookup = std::function<std::expected<DefaultInput, InputProbeError>()>;
[[nodiscard]] std::expected<DefaultInput, InputProbeError> find_default_microphone();

// Linux asks no permission for the microphone: the check tests that a default input device with a
// readable format exists, and the request opens a capture stream on it for 500 ms (its blocks are
// discarded) so that a device that needs waking is woken. Both block and log their failures at warn;
// neither touches the recording's own stream.
[[nodiscard]] bool check_microphone_permission(const DefaultInputLookup& lookup = find_default_microphone);
[[nodiscard]] bool open_microphone_for_permission(const DefaultInputLookup& lookup = find_default_microphone);

}  // namespace voxlane::platform
