// Reading typed values out of JSON arguments, with the reader's standard error texts:
//   invalid type: string "yes", expected a boolean
//   invalid type: null, expected a string
//   invalid type: floating point `2.0`, expected i32
//   invalid value: integer `-1`, expected u32
//   invalid length 18, expected struct Transcription with 19 elements
//   missing field `raw_text`
// A type becomes readable by specialising JsonReader<T> with
//   static std::expected<T, std::string> read(const Json&);
// records get theirs from VOXLANE_RECORD (record.h).
#pragma once

#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "shell/command/json_text.h"

namespace voxlane::shell::command {

// How the reader names a value it did not expect: string "yes" (escaped like a debug print),
// integer `5`, floating point `2.0`, boolean `true`, null, sequence, map.
[[nodiscard]] std::string describe_unexpected(const Json& value);
[[nodiscard]] std::string invalid_type(const Json& value, std::string_view expected);
[[nodiscard]] std::string invalid_length(std::size_t length, std::string_view expected);
[[nodiscard]] std::string missing_field(std::string_view key);

template <class T, class Enable = void>
struct JsonReader;

template <class T>
concept JsonReadable = requires(const Json& value) {
    { JsonReader<T>::read(value) } -> std::same_as<std::expected<T, std::string>>;
};

template <class T>
[[nodiscard]] std::expected<T, std::string> read_json(const Json& value) {
    return JsonReader<T>::read(value);
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <>
struct JsonReader<bool> {
    static std::expected<bool, std::string> read(const Json& value) {
        if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
        return value.get<bool>();
    }
};

template <>
struct JsonReader<std::string> {
    static std::expected<std::string, std::string> read(const Json& value) {
        if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
        return value.get<std::string>();
    }
};

template <class T>
constexpr std::string_view integer_type_name() {
    constexpr bool s = std::is_signed_v<T>;
    switch (sizeof(T)) {
        case 1:
            return s ? "i8" : "u8";
        case 2:
            return s ? "i16" : "u16";
        case 4:
            return s ? "i32" : "u32";
        default:
            return s ? "i64" : "u64";
    }
}

[[nodiscard]] std::string invalid_integer_value(const Json& value, std::string_view expected);

// Integers: a JSON number written without fraction or exponent, inside the type's range.
template <class T>
struct JsonReader<
    T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>>> {
    static std::expected<T, std::string> read(const Json& value) {
        constexpr auto name = integer_type_name<T>();
        if (value.is_number_unsigned()) {
            const auto v = value.get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                return std::unexpected(invalid_integer_value(value, name));
            return static_cast<T>(v);
        }
        if (value.is_number_integer()) {
            const auto v = value.get<std::int64_t>();
            if (v < 0 ? (!std::is_signed_v<T> || v < static_cast<std::int64_t>(std::numeric_limits<T>::min()))
                      : static_cast<std::uint64_t>(v) >
                            static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                return std::unexpected(invalid_integer_value(value, name));
            return static_cast<T>(v);
        }
        return std::unexpected(invalid_type(value, name));
    }
};

// Floating-point numbers: any JSON number.
template <class T>
struct JsonReader<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static std::expected<T, std::string> read(const Json& value) {
        if (!value.is_number()) return std::unexpected(invalid_type(value, sizeof(T) == 4 ? "f32" : "f64"));
        return static_cast<T>(value.get<double>());
    }
};

// Absent keys and null read as none; anything else as the inner type.
template <class T>
struct JsonReader<std::optional<T>> {
    static std::expected<std::optional<T>, std::string> read(const Json& value) {
        if (value.is_null()) return std::optional<T>{};
        auto inner = JsonReader<T>::read(value);
        if (!inner) return std::unexpected(std::move(inner.error()));
        return std::optional<T>(std::move(*inner));
    }
};

// Sequences, byte buffers (std::vector<std::uint8_t>: an array of integers 0 to 255) included.
template <class T>
struct JsonReader<std::vector<T>> {
    static std::expected<std::vector<T>, std::string> read(const Json& value) {
        if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
        std::vector<T> out;
        out.reserve(value.size());
        for (const auto& element : value) {
            auto item = JsonReader<T>::read(element);
            if (!item) return std::unexpected(std::move(item.error()));
            out.push_back(std::move(*item));
        }
        return out;
    }
};

// Any JSON value, unread.
template <>
struct JsonReader<Json> {
    static std::expected<Json, std::string> read(const Json& value) { return value; }
};

}  // namespace voxlane::shell::command
