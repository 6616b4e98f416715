// The native feedback sounds: five WAV files embedded in the executable, decoded once at start-up
// and played on request, each play on its own output stream that the sound server mixes with the
// others.
//
//   auto player = AudioPlaybackManager::create(sound_files, pulse::open_default_output);
//   (*player)->play_sound(SoundType::Start);   // returns at once, never fails
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace voxlane::audio {

enum class SoundType : std::uint8_t { Start, Stop, Error, Success, Notification };
inline constexpr std::array k_sound_types = {SoundType::Start, SoundType::Stop, SoundType::Error,
                                             SoundType::Success, SoundType::Notification};

// "start", "stop", ...: the names of the web interface's sound files and of the play command.
[[nodiscard]] std::string_view command_name(SoundType type);
// Start, Stop, ...: the names log records use.
[[nodiscard]] std::string_view display_name(SoundType type);
// Exact, lower-case names only.
[[nodiscard]] std::optional<SoundType> sound_type_from_name(std::string_view name);

// One decoded sound, read-only after start-up.
struct SoundBuffer {
    std::vector<float> samples;  // interleaved
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
};

// Where the sounds go: one opened output device.
class SoundOutput {
  public:
    virtual ~SoundOutput() = default;
    // Starts playing a copy of the sound scaled by `gain` and returns without waiting for it; the
    // error is the text of a stream that could not be made.
    [[nodiscard]] virtual std::expected<void, std::string> play(const SoundBuffer& sound, float gain) = 0;
};

using OpenOutput = std::function<std::expected<std::unique_ptr<SoundOutput>, std::string>()>;

struct SoundFile {
    SoundType type;
    std::span<const unsigned char> bytes;
};

class AudioPlaybackManager {
  public:
    // Opens the output, then decodes the files in order; a file that does not decode is logged and
    // left silent. Fails with "Failed to open audio output device: {}" when the output cannot be opened.
    [[nodiscard]] static std::expected<std::shared_ptr<AudioPlaybackManager>, std::string> create(
        std::span<const SoundFile> files, const OpenOutput& open_output);

    // Any thread; takes no lock of ours. Silent when sounds are off or the volume is 0.
    void play_sound(SoundType type) const;

    // Clamped to 0..1; returns the stored value.
    float set_volume(float volume);
    void set_enabled(bool enabled) { m_enabled.store(enabled); }
    [[nodiscard]] float volume() const { return m_volume.load(); }
    [[nodiscard]] bool enabled() const { return m_enabled.load(); }
    [[nodiscard]] std::size_t sound_count() const { return m_sounds.size(); }

  private:
    explicit AudioPlaybackManager(std::unique_ptr<SoundOutput> output) : m_output(std::move(output)) {}
    std::unique_ptr<SoundOutput> m_output;
    std::map<SoundType, SoundBuffer> m_sounds;
    std::atomic<float> m_volume{0.5f};
    std::atomic<bool> m_enabled{true};
};

}  // namespace voxlane::audio
