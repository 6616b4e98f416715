#include "shell/feedback_player.h"

#include <fmt/format.h>

#include <vector>

#include "audio/pulse/pulse_playback.h"
#include "config/asset_table.h"

namespace voxlane::shell {

std::expected<std::shared_ptr<audio::AudioPlaybackManager>, std::string> open_feedback_player() {
    // The decompressed files only need to outlive the decoding inside create().
    std::vector<std::string> contents;
    std::vector<audio::SoundFile> files;
    contents.reserve(audio::k_sound_types.size());
    for (auto type : audio::k_sound_types) {
        // A file missing from the build decodes as empty bytes and is reported like any broken one.
        contents.push_back(
            config::k_embedded_assets.get(fmt::format("/sounds/{}.wav", audio::command_name(type))).value_or(""));
        files.push_back({type, {reinterpret_cast<const unsigned char*>(contents.back().data()), contents.back().size()}});
    }
    return audio::AudioPlaybackManager::create(files, audio::pulse::open_default_output);
}

}  // namespace voxlane::shell
