// The configuration message the client sends once the service has accepted its token.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace voxlane::transcription {

struct TranscriptionConfig {
    std::string command = "config";
    std::uint32_t sample_rate = 16000;
    std::uint16_t channels = 1;
    bool enhance = true;
    std::optional<std::string> language;
    // The captured application context as JSON text, sent as a JSON string.
    std::optional<std::string> app_context;
    std::optional<std::string> style;

    // Compact JSON, members in declaration order, absent optionals left out. Fails with the writer's
    // error text when a text is not valid UTF-8.
    [[nodiscard]] std::expected<std::string, std::string> to_json() const;
};

}  // namespace voxlane::transcription
