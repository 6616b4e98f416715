// The writing styles and the process-wide style override (`STYLE_OVERRIDE`), through which the web
// interface imposes a style on the next native transcription (its onboarding tutorial does).
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace voxlane::transcription {

inline constexpr std::array<std::string_view, 4> k_style_names{"formal", "casual", "very_casual", "excited"};

// Exact, case-sensitive comparison with the four style names.
[[nodiscard]] bool is_style_name(std::string_view text);

// Replaces the override; none empties it. Fails with "Invalid style '{}'. Valid styles: {}" for a text
// that is not a style name, leaving the override unchanged.
[[nodiscard]] std::expected<void, std::string> set_style_override(std::optional<std::string> style);

// A copy of the override; the slot keeps it.
[[nodiscard]] std::optional<std::string> peek_style_override();

// Takes the override out, leaving the slot empty: an override applies to one native transcription.
[[nodiscard]] std::optional<std::string> get_style_override();

}  // namespace voxlane::transcription
