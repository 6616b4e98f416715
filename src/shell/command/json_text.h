// Compact JSON text as commands write it: no white space, numbers in the product's fixed form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/ipc.h"

namespace voxlane::shell::command {

using Json = framework::Json;

// The shortest text that reads back as the same double: plain between 1e-5 (inclusive) and 1e16
// (exclusive) in magnitude, a whole value keeping ".0" (3.0, 0.0, -0.0), exponent form outside
// (1e16, 1e-6, 1.5e-7); "null" when the value is not finite.
[[nodiscard]] std::string format_double(double value);
[[nodiscard]] std::string format_float(float value);

void append_double(std::string& out, double value);
void append_float(std::string& out, float value);
void append_integer(std::string& out, std::int64_t value);
void append_unsigned(std::string& out, std::uint64_t value);
// A JSON string with the standard escapes; invalid UTF-8 becomes U+FFFD so that writing never fails.
void append_string(std::string& out, std::string_view text);
// Any JSON value; object keys in the value's own (sorted) order, numbers by the rules above.
void append_json(std::string& out, const Json& value);
[[nodiscard]] std::string write_json(const Json& value);

}  // namespace voxlane::shell::command
