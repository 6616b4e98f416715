/*
 * Turns a failure kind and its detail into one line of text; a ServerError with detail "busy"
 * reads "Server error: busy". NoResponse, Timeout and AudioTooShort have fixed texts and ignore
 * any detail.
 */
#include "transcription/transcription_error.h"

#include <fmt/format.h>

namespace voxlane::transcription {

std::string TranscriptionError::display_text() const {
    using enum TranscriptionErrorKind;
    // There is no default label, so a compiler that checks enum switches can warn when a new kind
    // lacks a text.
    switch (kind) {
        case ConnectionFailed:
            return fmt::format("WebSocket connection failed: {}", detail);
        case SendFailed:
            return fmt::format("Failed to send audio: {}", detail);
        case ReceiveFailed:
            return fmt::format("Failed to receive transcription: {}", detail);
        case ServerError:
            return fmt::format("Server error: {}", detail);
        case NoResponse:
            return "No response from server";
        case Timeout:
            return "Transcription timeout";
        case AudioTooShort:
            return "Audio too short (minimum 200ms)";
        case DatabaseError:
            return fmt::format("Database error: {}", detail);
        case InsertionFailed:
            return fmt::format("Text insertion failed: {}", detail);
        case JsonError:
            return fmt::format("JSON parsing error: {}", detail);
        case AuthenticationError:
            return fmt::format("Authentication error: {}", detail);
    }
    // Reached only when `kind` holds a value outside the enumerators.
    return "Unknown transcription error";
}

}  // namespace voxlane::transcription
