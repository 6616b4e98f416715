// The upload of one recording to the service's storage: a multipart POST of the WAV-wrapped PCM to
// "{base}/storage/audio" with the bearer token, through libcurl.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voxlane::audio {

// Where uploads go and with which credentials (a managed state set by start-up; the audio subsystem
// cannot reach the shell or the token store itself). Every function is called once per request, so
// a token handed over meanwhile is used by the next attempt.
struct AudioUploadSettings {
    std::function<std::string()> base_url;                   // the service's base URL, unchanged
    std::function<std::optional<std::string>()> auth_token;  // the access token, none when signed out
    std::function<std::optional<std::string>()> user_id;     // the signed-in user's id, or none
    std::chrono::milliseconds retry_wait{500};               // wait after failed attempt k: k times this
    std::chrono::milliseconds queue_period{60'000};          // between two retry-queue sweeps
    std::chrono::seconds request_timeout{60};                // a whole request, connect to last byte
};

// What the service answers for a stored recording.
struct AudioUploadResponse {
    std::string id;
    std::string file_path;
    std::int64_t file_size_bytes = 0;
    std::optional<std::string> expires_at;
    bool privacy_mode = false;
    bool operator==(const AudioUploadResponse&) const = default;
};

// One upload's inputs.
struct AudioUpload {
    std::string user_id;
    std::string transcription_id;
    std::uint64_t duration_ms = 0;
    std::uint32_t sample_rate = 16000;
    bool privacy_mode = false;
    std::optional<std::uint32_t> retention_days;
};

// The PCM bytes behind a 44-byte header of 16-bit mono PCM at `sample_rate`.
[[nodiscard]] std::vector<std::uint8_t> pcm16_to_wav(const std::vector<std::uint8_t>& pcm,
                                                     std::uint32_t sample_rate);

// A reply body read strictly: required members with their types, the size an integer within signed
// 64 bits, `expires_at` absent or null for none; other members ignored. Error: the reason.
[[nodiscard]] std::expected<AudioUploadResponse, std::string> parse_upload_response(std::string_view body);

// Sends one upload and waits for its reply (run it on the blocking pool). Errors:
// "no auth token available" (nothing sent), "failed to build mime part: {}",
// "failed to build http client: {}", "upload request failed: {}" (also for an address that is not
// https or http on a loopback host, refused before anything is sent), "upload failed: HTTP {} — {}",
// "failed to parse upload response: {}".
// `cancelled`, asked while the request runs, ends it early ("upload request failed: cancelled"):
// the program is quitting.
[[nodiscard]] std::expected<AudioUploadResponse, std::string> upload_audio(
    const AudioUploadSettings& settings, const AudioUpload& upload, const std::vector<std::uint8_t>& pcm,
    const std::function<bool()>& cancelled = {});

// The process-wide set of recordings whose upload is running. Claiming gives false when the id is
// already a member.
[[nodiscard]] bool claim_upload_slot(const std::string& transcription_id);
void release_upload_slot(const std::string& transcription_id);

}  // namespace voxlane::audio
