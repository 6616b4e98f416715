// What the transcription service sends on the streaming socket, one JSON object per text frame.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace voxlane::transcription {

struct TranscriptionResult {
    std::string text;
    std::optional<std::string> raw_text;
    bool is_final = false;
    std::optional<std::string> language;
    std::optional<double> duration;
    std::optional<bool> enhanced;

    bool operator==(const TranscriptionResult&) const = default;
};

struct StatusMessage {
    std::string message;
    bool operator==(const StatusMessage&) const = default;
};

struct ErrorMessage {
    std::string message;
    std::optional<std::string> code;
    bool operator==(const ErrorMessage&) const = default;
};

// Tagged by the member "type": "transcription", "status" or "error" (case-sensitive).
using ServerMessage = std::variant<TranscriptionResult, StatusMessage, ErrorMessage>;

// Reads one text frame. Fails on anything but exactly one JSON object (trailing white space aside),
// on a member given twice, a missing or unknown "type", a missing required member, a member of the
// wrong type, and an "is_final" of null. Unknown members are ignored. The error text is for logs.
[[nodiscard]] std::expected<ServerMessage, std::string> parse_server_message(std::string_view text);

// Reads a transcription result that carries no "type" (one that does is read the same way).
[[nodiscard]] std::expected<TranscriptionResult, std::string> parse_transcription_result(
    std::string_view text);

}  // namespace voxlane::transcription
