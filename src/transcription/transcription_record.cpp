/*
 * Turns a finished transcription into a history row and stores it. The id and the timestamp come
 * in through RecordValues, so building the row reads no clock and touches no database; the save is
 * a separate step that takes the finished row.
 */
#include "transcription/transcription_record.h"

#include <uuid/uuid.h>

#include "db/transcription_store.h"

namespace voxlane::transcription {

std::string new_transcription_id() {
    uuid_t bytes;
    uuid_generate_random(bytes);
    // Room for the 36 characters and the terminating NUL that uuid_unparse_lower writes.
    char text[37];
    uuid_unparse_lower(bytes, text);
    return text;
}

std::string transcription_timestamp(std::chrono::system_clock::time_point now) {
    return audio::utc_timestamp_text(now);
}

db::Transcription make_transcription_record(const TranscriptionResult& result, const RecordValues& values) {
    db::Transcription record;
    record.id = values.id;
    record.user_id = values.user_id;
    // Only an absent raw text falls back to the text; one that is present but empty stays empty.
    record.raw_text = result.raw_text.value_or(result.text);
    record.formatted_text = result.text;
    record.timestamp = values.timestamp;
    // The cast comes before the division to keep the fraction: 1500 ms gives 1.5, not 1.
    record.duration_seconds = static_cast<double>(values.duration_ms) / 1000.0;
    record.language = result.language;
    record.app_context = values.app_context;
    record.insertion_method = values.insertion_method;
    record.paste_count = 0;
    record.audio_file_path = values.audio.audio_file_path;
    record.audio_size_bytes = values.audio.audio_size_bytes;
    record.audio_expires_at = values.audio.audio_expires_at;
    record.created_at = values.timestamp;
    return record;
}

std::expected<void, TranscriptionError> save_transcription_record(framework::App& app,
                                                                  const db::Transcription& record) {
    auto saved = db::save_transcription_to_db(app, record);
    if (!saved)
        return std::unexpected(TranscriptionError{TranscriptionErrorKind::DatabaseError, saved.error()});
    return {};
}

}  // namespace voxlane::transcription
