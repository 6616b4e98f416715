// A JSON reader for texts that arrive from the transcription service. Stricter than a plain parse:
// exactly one value followed by nothing but spaces, tabs, CR and LF; no byte-order mark; nesting
// bounded as deep as the program's other outside input (framework::k_max_json_depth), so that a
// hostile frame cannot exhaust the stack.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace voxlane::transcription {

enum class DuplicateMembers {
    refuse,     // a member name given twice in one object fails the read
    last_wins,  // the later value replaces the earlier one
};

// The value, or the reader's error text for logs and error details (framework::json_too_deep_text()
// for a value nested too deep).
[[nodiscard]] std::expected<nlohmann::json, std::string> read_strict_json(std::string_view text,
                                                                          DuplicateMembers duplicates);

}  // namespace voxlane::transcription
