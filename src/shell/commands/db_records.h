// How the database's records cross the command interface: each declares its fields, in order, with the
// command layer's record mechanism (JSON keys equal the field names).
#pragma once

#include "db/records.h"
#include "shell/command/record.h"

namespace voxlane::db {

VOXLANE_RECORD(Transcription, id, user_id, raw_text, formatted_text, edited_text, timestamp, duration_seconds,
               language, app_context, insertion_method, pasted_at, paste_count, audio_file_path,
               audio_size_bytes, audio_expires_at, audio_deleted_at, created_at, synced_at, status)
VOXLANE_RECORD(Note, id, user_id, content, content_preview, duration_seconds, created_at, modified_at,
               synced_at, is_deleted)
VOXLANE_RECORD(LocalSetting, key, value, updated_at)
VOXLANE_RECORD(ExpiredAudio, id, audio_file_path, audio_size_bytes)

}  // namespace voxlane::db
