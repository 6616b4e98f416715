// Local copies of finished recordings: the user's audio retention, the ".pcm" file beside the
// database and the start of the recording's upload.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.h"

namespace voxlane::audio {

// How long a user's recordings are kept. No days means no expiry; privacy mode keeps no local copy
// and marks the upload private.
struct AudioRetention {
    std::optional<std::uint32_t> retention_days = 14;
    bool privacy_mode = false;
    bool operator==(const AudioRetention&) const = default;
};

// The three audio columns of the transcription record; all absent when no local copy was written.
struct PersistedAudio {
    std::optional<std::int64_t> audio_size_bytes;
    std::optional<std::string> audio_file_path;  // "local://" + the file's absolute path
    std::optional<std::string> audio_expires_at;
    bool operator==(const PersistedAudio&) const = default;
};

// The settings value of "retention_settings_{userId}" read into a retention, by its `audio_retention`
// text: "0" privacy mode; "never" 14 days; N+"w" 7N days; N+"mo" 30N days; N with any other suffix
// (or none) N days. None (the default applies) for text that is not a JSON object, a missing or
// non-string member, no leading digits, or a day count beyond 32 bits.
[[nodiscard]] std::optional<AudioRetention> parse_audio_retention(std::string_view value);

// The user's retention from the local settings; the default (14 days) whenever it cannot be read.
[[nodiscard]] AudioRetention get_audio_retention(framework::App& app, std::string_view user_id);

// `now` plus `days` as RFC 3339 UTC with "+00:00", a 3-, 6- or 9-digit fraction only when the
// nanoseconds are not zero. An instant past year 9999 is written as 9999-12-31T23:59:59+00:00.
[[nodiscard]] std::string expiry_text(std::chrono::system_clock::time_point now, std::uint32_t days);

// Writes the recording's local copy per the user's retention and starts its upload in the background.
// Never fails: a failure is logged and leaves the values absent. With an empty user id nothing is
// written and nothing uploaded.
[[nodiscard]] PersistedAudio persist_audio_locally(framework::App& app, std::string transcription_id,
                                                   std::string user_id, std::vector<std::uint8_t> pcm,
                                                   std::uint32_t sample_rate, std::uint64_t duration_ms);

}  // namespace voxlane::audio
