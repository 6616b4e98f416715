// A dictation whose transcription failed for good is kept as a "failed" history row with its recording
// beside it, so the user can retry it from the history whichever page was shown when it failed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/app.h"

namespace voxlane::transcription {

// What became of the failed recording: the kept row's id, or why it could not be kept.
struct KeptFailure {
    std::optional<std::string> transcription_id;
    std::optional<std::string> save_error;  // the system's text, or "Not signed in"; none when kept or in tutorial mode
};

// Writes the recording's ".pcm" (whatever the audio retention: the row's Retry needs it), then the
// row with status "failed", the captured context and the audio columns, and starts the audio's upload.
// No row without its audio and no audio without its row: a failed row save removes the file. Keeps
// nothing in tutorial mode (no id and no error) or without a signed-in user (no id, the error
// "Not signed in").
[[nodiscard]] KeptFailure keep_failed_dictation(framework::App& app, const std::vector<std::uint8_t>& audio,
                                                const std::optional<std::string>& context_json,
                                                std::uint64_t duration_ms);

}  // namespace voxlane::transcription
