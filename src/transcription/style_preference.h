// The writing style the user chose per application category, kept as `style_{category}` rows of
// the settings table that the web interface writes, and the style a dictation is sent with.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "db/db_state.h"
#include "framework/app.h"

namespace voxlane::transcription {

// "casual" for "code" and "personal", "formal" for every other category (compared byte for byte).
[[nodiscard]] std::string default_style_for_category(std::string_view category);

// The stored style of `category`; its default when no row exists, when the row holds no style name
// (logged at warn) or when it cannot be read (logged at error). Error: "Failed to acquire database
// lock: {}".
[[nodiscard]] std::expected<std::string, std::string> get_style_for_category(db::DbState& state,
                                                                             std::string_view category);

// The text member `key` of a context's JSON text; none when there is no context, the text is not a JSON
// object or the member is missing or not a text.
[[nodiscard]] std::optional<std::string> context_text_member(const std::optional<std::string>& context_json,
                                                             std::string_view key);

// The style of one attempt of a dictation. The process's override is taken (it applies to one
// dictation) into `dictation_override`, which the caller keeps across that dictation's attempts, so
// its retries send the same style unless a newer override arrived meanwhile. Without an override: the
// stored style of the context's style_category ("other" without one), its default on a bad or missing
// row or a failed query, and none when no `DbState` is registered or its lock is poisoned.
[[nodiscard]] std::optional<std::string> resolve_style(framework::App& app,
                                                       const std::optional<std::string>& context_json,
                                                       std::optional<std::string>& dictation_override);

}  // namespace voxlane::transcription
