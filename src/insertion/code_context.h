// What the user is coding in an editor window: the file's language, the naming convention and the
// identifiers of the visible code, and the file's name or path as the title shows it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "insertion/app_context.h"

namespace voxlane::insertion {

// Derives the code context from the window's visible text (possibly empty) and its title. Pure apart
// from its compiled patterns (built once, shared by every thread) and one debug record; never fails.
[[nodiscard]] CodeContext extract_code_context(std::string_view text,
                                               const std::optional<std::string>& window_title);

}  // namespace voxlane::insertion
