// The payloads through which the outcome of a native transcription reaches the windows.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace voxlane::transcription {

// `native-transcription-error`.
struct TranscriptionErrorPayload {
    std::string error;
    std::optional<std::string> code;
    bool can_retry = false;

    // {"error", "code" (null when none), "canRetry"} in this order.
    [[nodiscard]] nlohmann::ordered_json to_json() const;
};

// `native-transcription-complete`.
struct TranscriptionCompletePayload {
    std::string id;
    std::string text;
    std::string raw_text;
    double duration_seconds = 0;
    std::optional<std::string> language;
    std::string timestamp;
    std::string insertion_method;
    std::uint64_t chars_inserted = 0;
    std::optional<std::string> app_context;
    bool focus_restored = false;

    // camelCase members in declaration order; absent optionals and a non-finite duration are null.
    [[nodiscard]] nlohmann::ordered_json to_json() const;
};

}  // namespace voxlane::transcription
