/*
 * Keeps the recording of a failed dictation as a local audio file plus a database row with status
 * "failed", then offers it for upload. The checks and saves run in order, and each failure returns
 * at once with its text in `save_error`. Success returns the new id, and tutorial mode returns a
 * result with neither filled in.
 */
#include "transcription/failed_dictation.h"

#include <chrono>
#include <system_error>

#include "audio/audio_persistence.h"
#include "audio/audio_retry_queue.h"
#include "audio/audio_upload.h"
#include "db/db_state.h"
#include "db/local_audio.h"
#include "db/transcription_store.h"
#include "framework/log.h"
#include "framework/process_flags.h"
#include "transcription/auth_token_store.h"
#include "transcription/transcription_record.h"

namespace voxlane::transcription {

namespace {

constexpr std::uint32_t k_sample_rate = 16000;
constexpr const char* k_not_signed_in = "Not signed in";

std::shared_ptr<spdlog::logger> failed_log() { return log::module("transcription"); }

}  // namespace

KeptFailure keep_failed_dictation(framework::App& app, const std::vector<std::uint8_t>& audio,
                                  const std::optional<std::string>& context_json, std::uint64_t duration_ms) {
    if (TUTORIAL_MODE.load()) {
        failed_log()->info("[Failed Transcription] Tutorial mode - recording not kept");
        return {};
    }
    // No token, an unreadable token and a missing or empty "sub" claim all end as an empty id
    // here. Expiry is not checked, so an expired token still names the user.
    const std::string user_id = get_user_id().value_or("");
    if (user_id.empty()) {
        // Nobody to keep it for; the page tells the user why the history lacks it.
        failed_log()->warn("[Failed Transcription] No user ID - recording not kept");
        return {.save_error = std::string(k_not_signed_in)};
    }
    // Checked before the file is written, so a missing database leaves no audio behind.
    auto state = app.states().get<db::DbState>();
    if (!state) return {.save_error = std::string("Database not initialized")};

    // This one id names the audio file, the row, the upload slot and the upload job, which ties
    // them together.
    const std::string id = new_transcription_id();
    auto written = db::write_local_audio(app, id, audio);
    if (!written) {
        failed_log()->error("[Failed Transcription] Save failed: {}", written.error());
        return {.save_error = written.error()};
    }
    const std::string timestamp = transcription_timestamp(std::chrono::system_clock::now());
    db::Transcription record;
    record.id = id;
    record.user_id = user_id;
    record.timestamp = timestamp;
    record.created_at = timestamp;
    // Converted before dividing, so the fraction survives: 1500 ms is stored as 1.5.
    record.duration_seconds = static_cast<double>(duration_ms) / 1000.0;
    record.app_context = context_json;
    record.paste_count = 0;
    record.audio_file_path = "local://" + written->string();
    record.audio_size_bytes = static_cast<std::int64_t>(audio.size());
    record.status = "failed";
    if (auto saved = db::save_transcription(*state, record, false); !saved) {
        failed_log()->error("[Failed Transcription] Save failed: {}", saved.error());
        std::error_code ignored;
        // Without its row nothing would refer to the file, so it is removed. The error-code form
        // does not throw when the removal fails, and the caller still gets the database error.
        std::filesystem::remove(*written, ignored);
        return {.save_error = saved.error()};
    }
    failed_log()->info("[Failed Transcription] Saved locally: {}", id);

    // The file and the row exist by now, so the id is returned even when the slot is not granted.
    if (audio::claim_upload_slot(id)) {
        audio::upload_audio_with_retries(app, audio::UploadJob{.transcription_id = id,
                                                               .user_id = user_id,
                                                               .pcm = audio,
                                                               .retention = audio::get_audio_retention(app, user_id),
                                                               .duration_ms = duration_ms,
                                                               .sample_rate = k_sample_rate});
    }
    return {.transcription_id = id};
}

}  // namespace voxlane::transcription
