// The two roads of a recording to the service's storage: the first upload right after a
// transcription (three attempts), and the retry queue that sweeps the rows still pointing at a local
// copy. A success points the row at the service's copy; the local ".pcm" file stays.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_persistence.h"
#include "framework/app.h"

namespace voxlane::audio {

inline constexpr int k_max_upload_attempts = 3;
inline constexpr std::int64_t k_retry_min_age_seconds = 30;
inline constexpr std::uint32_t k_retry_rows_per_sweep = 20;

struct UploadJob {
    std::string transcription_id;
    std::string user_id;
    std::vector<std::uint8_t> pcm;
    AudioRetention retention;
    std::uint64_t duration_ms = 0;
    std::uint32_t sample_rate = 16000;
};

// The first upload, in the background: up to three attempts, waiting 1 and then 2 retry waits between
// them. The caller has claimed the recording's upload slot; the task releases it when it ends.
void upload_audio_with_retries(framework::App& app, UploadJob job);

// Logs its start and sweeps every queue period, for the rest of the run (returns at once).
void run_audio_retry_queue(framework::App& app);

// One sweep: the signed-in user's local-only rows older than 30 s, oldest first, at most 20, each
// uploaded once in the background unless its upload is already running.
void sweep_audio_retry_queue(framework::App& app);

// One upload of a row's local copy, releasing the row's slot when done.
void retry_upload_row(framework::App& app, std::string user_id, std::string transcription_id,
                      std::vector<std::uint8_t> bytes, std::optional<std::int64_t> duration_ms,
                      AudioRetention retention);

}  // namespace voxlane::audio
