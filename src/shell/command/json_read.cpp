/*
 * Builds the error texts that the JsonReader specialisations return for values that do not fit.
 * describe_unexpected() names the value found, and the invalid_type and invalid_integer_value
 * texts set it against the expected type.
 */
#include "shell/command/json_read.h"

#include "framework/debug_text.h"

namespace voxlane::shell::command {

using framework::debug_quoted;

std::string describe_unexpected(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            return "null";
        case Json::value_t::boolean:
            return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Json::value_t::number_integer:
            return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case Json::value_t::number_unsigned:
            // Read as unsigned because values above the int64 maximum would otherwise print as
            // negative numbers.
            return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case Json::value_t::number_float:
            // format_double() keeps the ".0", so 2.0 is not mistaken for the integer 2 in the
            // message.
            return "floating point `" + format_double(value.get<double>()) + "`";
        case Json::value_t::string:
            return "string " + debug_quoted(value.get_ref<const std::string&>());
        case Json::value_t::array:
        case Json::value_t::binary:
            // A binary value stands for a list of bytes, so it is named like an array.
            return "sequence";
        case Json::value_t::object:
            return "map";
    }
    return "null";
}

std::string invalid_type(const Json& value, std::string_view expected) {
    std::string out = "invalid type: " + describe_unexpected(value) + ", expected ";
    out += expected;
    return out;
}

// For a number of the right kind but outside the range: 300 read as u8 gives "invalid value:
// integer `300`, expected u8".
std::string invalid_integer_value(const Json& value, std::string_view expected) {
    std::string out = "invalid value: " + describe_unexpected(value) + ", expected ";
    out += expected;
    return out;
}

std::string invalid_length(std::size_t length, std::string_view expected) {
    std::string out = "invalid length " + std::to_string(length) + ", expected ";
    out += expected;
    return out;
}

std::string missing_field(std::string_view key) {
    std::string out = "missing field `";
    out += key;
    out += "`";
    return out;
}

}  // namespace voxlane::shell::command
