// The one way values become JSON text for the pages: event payloads and command replies.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>

namespace voxlane::framework {

// Compact JSON text of `value`, the text Json::dump(-1, ' ', false, error_handler_t::replace) writes
// (invalid UTF-8 in strings becomes U+FFFD), except that a byte string (Json::binary, how the program
// holds a recording's audio and how the call reader holds a long list of bytes) is written as the
// list of its byte values, the form the pages know.
[[nodiscard]] std::string json_output_text(const nlohmann::json& value);
// The same for a value that keeps its members in the order they were added: event payloads, whose
// member order is part of their format.
[[nodiscard]] std::string json_output_text(const nlohmann::ordered_json& value);

// Appends `bytes` as a JSON list of numbers, "[0,17,255]", growing `out` once.
void append_byte_list(std::string& out, std::span<const std::uint8_t> bytes);

// The length of that text: what to reserve before appending it.
[[nodiscard]] std::size_t byte_list_length(std::span<const std::uint8_t> bytes);

}  // namespace voxlane::framework
