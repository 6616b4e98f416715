// The failure kinds of one transcription, each with the text the user sees.
#pragma once

#include <string>

namespace voxlane::transcription {

enum class TranscriptionErrorKind {
    ConnectionFailed,
    SendFailed,
    ReceiveFailed,
    ServerError,
    NoResponse,
    Timeout,
    AudioTooShort,
    DatabaseError,
    InsertionFailed,
    JsonError,
    AuthenticationError,
};

struct TranscriptionError {
    TranscriptionErrorKind kind = TranscriptionErrorKind::NoResponse;
    // The inner text of the kinds that carry one; empty for the others.
    std::string detail;

    // "WebSocket connection failed: {detail}", "No response from server", ... Every failed send on the
    // socket is a SendFailed, so its text always begins "Failed to send audio: ".
    [[nodiscard]] std::string display_text() const;
    bool operator==(const TranscriptionError&) const = default;
};

}  // namespace voxlane::transcription
