// The capture stream interface: what the audio thread needs of the sound system. The PulseAudio
// implementation is in pulse/; unit tests use a scripted fake.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace voxlane::audio {

struct InputDevice {
    std::string id;    // the sound system's own name of the device
    std::string name;  // what the user sees (and what `audio_set_device` selects by)
};

// Which input devices exist and which is the default: a notice that changes neither needs no rebuild.
struct InputDeviceSnapshot {
    std::vector<std::string> ids;
    std::optional<std::string> default_id;
    bool operator==(const InputDeviceSnapshot&) const = default;
};

struct StreamFormat {
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
};

// A built input stream, paused until resumed. Destroying it disconnects it.
class CaptureStream {
  public:
    virtual ~CaptureStream() = default;
    [[nodiscard]] virtual std::expected<void, std::string> resume() = 0;
    [[nodiscard]] virtual std::expected<void, std::string> pause() = 0;
};

struct StreamCallbacks {
    // Blocks of interleaved 32-bit float samples, on the sound system's thread. Must not block.
    std::function<void(std::span<const float> block)> on_data;
    // The stream failed; called on the sound system's thread.
    std::function<void(const std::string& error)> on_error;
};

class CaptureBackend {
  public:
    virtual ~CaptureBackend() = default;
    // The input devices in the sound system's order (never monitors of an output).
    [[nodiscard]] virtual std::expected<std::vector<InputDevice>, std::string> input_devices() = 0;
    // The default input device, none when there is none.
    [[nodiscard]] virtual std::optional<InputDevice> default_input() = 0;
    // The device's own rate and channel count.
    [[nodiscard]] virtual std::expected<StreamFormat, std::string> default_format(const InputDevice& device) = 0;
    // A paused float32 stream of the device in that format.
    [[nodiscard]] virtual std::expected<std::unique_ptr<CaptureStream>, std::string> open(
        const InputDevice& device, StreamFormat format, StreamCallbacks callbacks) = 0;
};

}  // namespace voxlane::audio
