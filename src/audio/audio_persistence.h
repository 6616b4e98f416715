// Local copies of finished recordings: the user's audio retention, the ".pcm" file beside the
// database and the start of the recording's upload.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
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

// `at` as RFC 3339 UTC with "+00:00" (never "Z"), a 3-, 6- or 9-digit fraction only when the
// nanoseconds are not zero. An instant past year 9999 is written as 9999-12-31T23:59:59+00:00.
[[nodiscard]] std::string utc_timestamp_text(std::chrono::system_clock::time_point at);

// `now` plus `days`, written as `utc_timestamp_text` writes it.
[[nodiscard]] std::string expiry_text(std::chrono::system_clock::time_point now, std::uint32_t days);

// A recording's local copy and the upload that is still to start. The upload slot is held from the
// write on, so the retry queue cannot start a second upload of the recording while its history row is
// being saved; `start_audio_upload` takes the slot over.
struct UploadJob;
class LocalRecording {
  public:
    LocalRecording();
    LocalRecording(PersistedAudio persisted, std::unique_ptr<UploadJob> upload,
                   std::optional<std::string> write_error = std::nullopt);
    LocalRecording(LocalRecording&&) noexcept;
    LocalRecording& operator=(LocalRecording&&) noexcept;
    // Gives the slot back when the upload was never started.
    ~LocalRecording();

    [[nodiscard]] const PersistedAudio& persisted() const { return m_persisted; }
    [[nodiscard]] bool has_upload() const { return m_upload != nullptr; }
    // Why the local copy the retention asked for could not be written; none when written or not asked.
    [[nodiscard]] const std::optional<std::string>& write_error() const { return m_write_error; }
    // Removes the local copy and gives up the upload: for a recording whose history row could not be
    // saved, which no sweep would ever find.
    void discard();

  private:
    friend void start_audio_upload(framework::App& app, LocalRecording recording);
    PersistedAudio m_persisted;
    std::unique_ptr<UploadJob> m_upload;  // none: nothing to upload (no user, or an upload already runs)
    std::optional<std::string> m_write_error;
};

// Writes the recording's local copy per the user's retention and claims its upload slot. Never fails:
// a failure is logged, leaves the values absent and is kept as `write_error`. With an empty user id or
// in tutorial mode (whose dictations get no row) nothing is written and nothing will be uploaded.
[[nodiscard]] LocalRecording write_audio_locally(framework::App& app, std::string transcription_id,
                                                 std::string user_id, std::vector<std::uint8_t> pcm,
                                                 std::uint32_t sample_rate, std::uint64_t duration_ms);

// Starts the background upload of a recording written by `write_audio_locally` (nothing without one).
// Call it once the history row exists: a finished upload records its result on that row.
void start_audio_upload(framework::App& app, LocalRecording recording);

// `write_audio_locally` and `start_audio_upload` in one go.
[[nodiscard]] PersistedAudio persist_audio_locally(framework::App& app, std::string transcription_id,
                                                   std::string user_id, std::vector<std::uint8_t> pcm,
                                                   std::uint32_t sample_rate, std::uint64_t duration_ms);

}  // namespace voxlane::audio
