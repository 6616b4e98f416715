/*
 * Writes the configuration message as a JSON object and turns a writer exception into an error
 * value.
 */
#include "transcription/transcription_config.h"

#include <nlohmann/json.hpp>

namespace voxlane::transcription {

std::expected<std::string, std::string> TranscriptionConfig::to_json() const {
    nlohmann::ordered_json out;
    out["command"] = command;
    out["sample_rate"] = sample_rate;
    out["channels"] = channels;
    out["enhance"] = enhance;
    if (language) out["language"] = *language;
    if (app_context) out["app_context"] = *app_context;
    if (style) out["style"] = *style;
    // The assignments above store the texts unchecked; dump() is what throws on invalid UTF-8.
    try {
        return out.dump();
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(e.what());
    }
}

}  // namespace voxlane::transcription
