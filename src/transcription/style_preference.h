// The writing style the user chose per application category, kept as `style_{category}` rows of
// the settings table that the web interface writes.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "db/db_state.h"

namespace voxlane::transcription {

// The stored style of `category`; "casual" for "personal" and "formal" for every other category when
// no row exists, when the row holds no style name (logged at warn) or when it cannot be read (logged at
// error). Error: "Failed to acquire database lock: {}".
[[nodiscard]] std::expected<std::string, std::string> get_style_for_category(db::DbState& state,
                                                                             std::string_view category);

}  // namespace voxlane::transcription
