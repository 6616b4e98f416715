// The history records as they cross the command interface and as the stores read them from rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace voxlane::db {

// One dictation, finished or failed. Field order is the order of the JSON array form and of the keys
// written; every JSON key equals the field name.
struct Transcription {
    std::string id;
    std::string user_id;
    std::string raw_text;
    std::string formatted_text;
    std::optional<std::string> edited_text;
    std::string timestamp;
    std::optional<double> duration_seconds;
    std::optional<std::string> language;
    std::optional<std::string> app_context;
    std::optional<std::string> insertion_method;
    std::optional<std::string> pasted_at;
    std::optional<std::int32_t> paste_count;
    std::optional<std::string> audio_file_path;
    std::optional<std::int64_t> audio_size_bytes;
    std::optional<std::string> audio_expires_at;
    std::optional<std::string> audio_deleted_at;
    std::optional<std::string> created_at;
    std::optional<std::string> synced_at;
    std::optional<std::string> status;

    bool operator==(const Transcription&) const = default;
};

// One voice or typed note.
struct Note {
    std::string id;
    std::string user_id;
    std::string content;
    std::string content_preview;
    std::optional<double> duration_seconds;
    std::string created_at;
    std::string modified_at;
    std::optional<std::string> synced_at;
    bool is_deleted = false;

    bool operator==(const Note&) const = default;
};

// One row of the settings table.
struct LocalSetting {
    std::string key;
    std::string value;
    std::optional<std::string> updated_at;

    bool operator==(const LocalSetting&) const = default;
};

// A transcription whose kept recording has expired.
struct ExpiredAudio {
    std::string id;
    std::string audio_file_path;
    std::optional<std::int64_t> audio_size_bytes;

    bool operator==(const ExpiredAudio&) const = default;
};

}  // namespace voxlane::db
