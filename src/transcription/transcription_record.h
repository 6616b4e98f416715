// The history record of a native dictation: its id, the row built from the result, and its save.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "audio/audio_persistence.h"
#include "db/records.h"
#include "framework/app.h"
#include "transcription/server_message.h"
#include "transcription/transcription_error.h"

namespace voxlane::transcription {

inline constexpr const char* k_direct_typing = "direct_typing";
inline constexpr const char* k_clipboard_fallback = "clipboard_fallback";

// A new random (version 4) UUID, hyphenated, lower case: 36 characters.
[[nodiscard]] std::string new_transcription_id();

// The current UTC time as the record's timestamp: RFC 3339 with "+00:00" and the shortest exact
// fraction (none at a whole second).
[[nodiscard]] std::string transcription_timestamp(std::chrono::system_clock::time_point now);

struct RecordValues {
    std::string id;
    std::string user_id;
    std::string timestamp;
    std::uint64_t duration_ms = 0;
    std::optional<std::string> app_context;  // the captured context's JSON text
    audio::PersistedAudio audio;
    std::string insertion_method;
};

// The row: `raw_text` the service's raw text or else the text, `created_at` the timestamp,
// `paste_count` 0, the audio columns from the local copy, everything else absent.
[[nodiscard]] db::Transcription make_transcription_record(const TranscriptionResult& result,
                                                          const RecordValues& values);

// Writes the row through the process's database (nothing in tutorial mode). Error: a DatabaseError
// with the save's text ("Database not initialized", "user_id is required", "Lock failed: {}", SQLite's).
[[nodiscard]] std::expected<void, TranscriptionError> save_transcription_record(
    framework::App& app, const db::Transcription& record);

}  // namespace voxlane::transcription
