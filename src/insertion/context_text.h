// Text helpers of the context capture: Unicode lower-casing and trimming, the title cut, and the
// debug notation its log lines use for optional values (None, Some("text")).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace voxlane::insertion {

// Unicode lower-casing; bytes that are not valid UTF-8 become U+FFFD first.
[[nodiscard]] std::string lower_case(std::string_view text);
// White space (the Unicode property) removed at both ends, at the start, at the end.
[[nodiscard]] std::string_view trim(std::string_view text);
[[nodiscard]] std::string_view trim_start(std::string_view text);
// Whether any character of the text is alphabetic, in any script.
[[nodiscard]] bool has_alphabetic(std::string_view text);
// Whether the code point is a word character as regular expressions define it for Unicode text:
// letters, marks, decimal and letter numbers, connector punctuation and the two join controls.
[[nodiscard]] bool is_word_character(char32_t c);
// The code point that starts at byte `pos` / ends right before byte `pos`; none at the text's edge.
[[nodiscard]] std::optional<char32_t> code_point_at(std::string_view text, std::size_t pos);
[[nodiscard]] std::optional<char32_t> code_point_before(std::string_view text, std::size_t pos);

// The text as valid UTF-8 cut to at most `max_units` UTF-16 code units. A character whose second
// surrogate would fall past the cut leaves its first alone, which becomes U+FFFD, as a fixed-size
// UTF-16 buffer of the platform's window text would hold it.
[[nodiscard]] std::string cut_to_utf16_units(std::string_view text, std::size_t max_units);

// "\"text\"" with quotes, backslashes and control characters escaped.
[[nodiscard]] std::string debug_text(std::string_view text);
// "None" or "Some(\"text\")".
[[nodiscard]] std::string debug_form(const std::optional<std::string>& value);

}  // namespace voxlane::insertion
