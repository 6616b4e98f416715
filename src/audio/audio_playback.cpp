/*
 * Decodes the feedback sounds once and plays them by type on one opened output. create opens the
 * output before decoding, so without a device no manager exists. The sound map is filled before
 * the manager is handed out and only read afterwards, which lets play_sound work without a lock;
 * volume and the on/off switch are atomics.
 */
#include "audio/audio_playback.h"

#include <algorithm>

#include "audio/wav_decoder.h"
#include "framework/log.h"

namespace voxlane::audio {

namespace {
std::shared_ptr<spdlog::logger> playback_log() { return log::module("audio_playback"); }

struct Names {
    std::string_view command;
    std::string_view display;
};
// Indexed by the enum's numeric value, so the rows must keep the order of SoundType.
constexpr std::array<Names, k_sound_types.size()> k_names = {{
    {"start", "Start"},
    {"stop", "Stop"},
    {"error", "Error"},
    {"success", "Success"},
    {"notification", "Notification"},
}};
}  // namespace

std::string_view command_name(SoundType type) { return k_names[static_cast<std::size_t>(type)].command; }
std::string_view display_name(SoundType type) { return k_names[static_cast<std::size_t>(type)].display; }

std::optional<SoundType> sound_type_from_name(std::string_view name) {
    for (auto type : k_sound_types)
        if (command_name(type) == name) return type;
    return std::nullopt;
}

std::expected<std::shared_ptr<AudioPlaybackManager>, std::string> AudioPlaybackManager::create(
    std::span<const SoundFile> files, const OpenOutput& open_output) {
    auto log = playback_log();
    log->info("[AudioPlayback] Initializing audio playback system...");
    auto output = open_output();
    if (!output) return std::unexpected("Failed to open audio output device: " + output.error());
    // The constructor is private, which rules out make_shared.
    std::shared_ptr<AudioPlaybackManager> manager(new AudioPlaybackManager(std::move(*output)));
    for (const auto& file : files) {
        auto decoded = decode_wav(file.bytes);
        if (!decoded) {
            log->error("[AudioPlayback] Failed to decode {}: Failed to decode WAV: {}", display_name(file.type),
                       decoded.error());
            // A sound that fails to decode has no map entry; play_sound then warns and returns.
            continue;
        }
        log->info("[AudioPlayback] Decoded {}: {}Hz, {}ch, {} samples", display_name(file.type),
                  decoded->sample_rate, decoded->channels, decoded->samples.size());
        // The samples are moved out, so the log record above must read their count first. A second
        // file of the same type replaces the earlier one.
        manager->m_sounds[file.type] =
            SoundBuffer{std::move(decoded->samples), decoded->channels, decoded->sample_rate};
    }
    log->info("[AudioPlayback] Initialized with {} sounds, volume={}", manager->m_sounds.size(),
              manager->volume());
    return manager;
}

void AudioPlaybackManager::play_sound(SoundType type) const {
    if (!m_enabled.load()) return;
    // Loaded once, so the silence check, the log record and the gain agree even if the volume
    // changes meanwhile.
    const float volume = m_volume.load();
    if (volume <= 0.0f) return;
    const auto found = m_sounds.find(type);
    if (found == m_sounds.end()) {
        playback_log()->warn("[AudioPlayback] No buffer for {}", display_name(type));
        return;
    }
    playback_log()->debug("[AudioPlayback] Playing {} (volume={})", display_name(type), volume);
    if (auto played = m_output->play(found->second, volume); !played)
        playback_log()->error("[AudioPlayback] Failed to create sink: {}", played.error());
}

float AudioPlaybackManager::set_volume(float volume) {
    // NaN is no number a slider sends; it reads as silence rather than poisoning every later gain.
    const float stored = volume >= 0.0f ? std::min(volume, 1.0f) : 0.0f;
    m_volume.store(stored);
    return stored;
}

}  // namespace voxlane::audio
