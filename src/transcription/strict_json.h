// A JSON reader for texts that arrive from the transcription service. Stricter than a plain parse:
// exactly one value followed by nothing but spaces, tabs, CR and LF; no byte-order mark; nesting
// bounded so that a hostile frame cannot exhaust the stack.
#pragma once

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace voxlane::transcription {

// The deepest nesting of arrays and objects a frame may hold.
// TODO: take the limit of the shared outside-input reader once it is available, so both agree.
inline constexpr std::size_t k_max_json_depth = 128;

enum class DuplicateMembers {
    refuse,     // a member name given twice in one object fails the read
    last_wins,  // the later value replaces the earlier one
};

// The value, or the reader's error text (for logs and error details only).
[[nodiscard]] std::expected<nlohmann::json, std::string> read_strict_json(std::string_view text,
                                                                          DuplicateMembers duplicates);

}  // namespace voxlane::transcription
