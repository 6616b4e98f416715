/*
 * Builds the JSON objects for the error and completion payloads. Members keep the order of the
 * assignments, and an absent optional is written as null, so every key is present in the output.
 */
#include "transcription/transcription_payloads.h"

#include <cmath>

namespace voxlane::transcription {

namespace {
// Only an absent value becomes null; an empty string stays "". Both branches name the JSON type
// because the conditional operator needs a common one.
nlohmann::ordered_json or_null(const std::optional<std::string>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}
}  // namespace

nlohmann::ordered_json TranscriptionErrorPayload::to_json() const {
    nlohmann::ordered_json out;
    out["error"] = error;
    out["code"] = or_null(code);
    out["canRetry"] = can_retry;
    return out;
}

nlohmann::ordered_json TranscriptionCompletePayload::to_json() const {
    nlohmann::ordered_json out;
    out["id"] = id;
    out["text"] = text;
    out["rawText"] = raw_text;
    // JSON has no NaN or infinity; nlohmann would write them as null too, but say so on purpose.
    out["durationSeconds"] = std::isfinite(duration_seconds) ? nlohmann::ordered_json(duration_seconds)
                                                             : nlohmann::ordered_json(nullptr);
    out["language"] = or_null(language);
    out["timestamp"] = timestamp;
    out["insertionMethod"] = insertion_method;
    out["charsInserted"] = chars_inserted;
    out["appContext"] = or_null(app_context);
    out["focusRestored"] = focus_restored;
    return out;
}

}  // namespace voxlane::transcription
