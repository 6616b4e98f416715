// Writing typed values as compact JSON text (results of commands, records).
//   nothing -> null, optional -> null or the value, pair/tuple -> [a,b], vector/array -> [...],
//   std::map<std::string, T> -> object, records -> object with keys in field order,
//   doubles by format_double, Json values as they are, RawJson inserted verbatim.
// A type becomes writable by specialising JsonWriter<T> with
//   static void write(std::string& out, const T&);
// records get theirs from VOXLANE_RECORD (record.h). An enumeration written as text, for example:
//   template <> struct command::JsonWriter<RecordingState> {
//       static void write(std::string& out, RecordingState s) { command::append_string(out, to_text(s)); }
//   };
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/json_output.h"
#include "shell/command/json_text.h"

namespace voxlane::shell::command {

// JSON text that is already compact and valid, written as it is.
struct RawJson {
    std::string text;
};

template <class T, class Enable = void>
struct JsonWriter;

template <class T>
void write_value(std::string& out, const T& value) {
    JsonWriter<T>::write(out, value);
}

// The compact JSON text of one value.
template <class T>
[[nodiscard]] std::string to_json_text(const T& value) {
    std::string out;
    write_value(out, value);
    return out;
}

template <>
struct JsonWriter<bool> {
    static void write(std::string& out, bool value) { out += value ? "true" : "false"; }
};

template <class T>
struct JsonWriter<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static void write(std::string& out, T value) {
        if constexpr (std::is_signed_v<T>) {
            append_integer(out, value);
        } else {
            append_unsigned(out, value);
        }
    }
};

template <>
struct JsonWriter<double> {
    static void write(std::string& out, double value) { append_double(out, value); }
};

template <>
struct JsonWriter<float> {
    static void write(std::string& out, float value) { append_float(out, value); }
};

template <>
struct JsonWriter<std::string> {
    static void write(std::string& out, const std::string& value) { append_string(out, value); }
};

template <>
struct JsonWriter<std::string_view> {
    static void write(std::string& out, std::string_view value) { append_string(out, value); }
};

template <>
struct JsonWriter<const char*> {
    static void write(std::string& out, const char* value) { append_string(out, value); }
};

template <>
struct JsonWriter<std::nullptr_t> {
    static void write(std::string& out, std::nullptr_t) { out += "null"; }
};

template <>
struct JsonWriter<std::nullopt_t> {
    static void write(std::string& out, std::nullopt_t) { out += "null"; }
};

template <>
struct JsonWriter<Json> {
    static void write(std::string& out, const Json& value) { append_json(out, value); }
};

template <>
struct JsonWriter<RawJson> {
    static void write(std::string& out, const RawJson& value) { out += value.text; }
};

template <class T>
struct JsonWriter<std::optional<T>> {
    static void write(std::string& out, const std::optional<T>& value) {
        if (value) {
            write_value(out, *value);
        } else {
            out += "null";
        }
    }
};

template <class... T>
struct JsonWriter<std::tuple<T...>> {
    static void write(std::string& out, const std::tuple<T...>& value) {
        out.push_back('[');
        std::apply(
            [&out](const auto&... element) {
                bool first = true;
                ((out += first ? "" : ",", first = false, write_value(out, element)), ...);
            },
            value);
        out.push_back(']');
    }
};

template <class A, class B>
struct JsonWriter<std::pair<A, B>> {
    static void write(std::string& out, const std::pair<A, B>& value) {
        out.push_back('[');
        write_value(out, value.first);
        out.push_back(',');
        write_value(out, value.second);
        out.push_back(']');
    }
};

template <class Range>
void write_sequence(std::string& out, const Range& range) {
    out.push_back('[');
    bool first = true;
    for (const auto& element : range) {
        if (!first) out.push_back(',');
        first = false;
        write_value(out, element);
    }
    out.push_back(']');
}

template <class T>
struct JsonWriter<std::vector<T>> {
    static void write(std::string& out, const std::vector<T>& value) { write_sequence(out, value); }
};

// Bytes (a recording's audio) as the list of their values, written in one piece with room left for
// the reply's envelope, so that their megabytes are not copied again on the way to the page.
template <>
struct JsonWriter<std::vector<std::uint8_t>> {
    static void write(std::string& out, const std::vector<std::uint8_t>& value) {
        constexpr std::size_t k_envelope = 8;  // "[true," and "]"
        out.reserve(out.size() + framework::byte_list_length(value) + k_envelope);
        framework::append_byte_list(out, value);
    }
};

template <class T, std::size_t N>
struct JsonWriter<std::array<T, N>> {
    static void write(std::string& out, const std::array<T, N>& value) { write_sequence(out, value); }
};

template <class T, class C>
struct JsonWriter<std::map<std::string, T, C>> {
    static void write(std::string& out, const std::map<std::string, T, C>& value) {
        out.push_back('{');
        bool first = true;
        for (const auto& [key, element] : value) {
            if (!first) out.push_back(',');
            first = false;
            append_string(out, key);
            out.push_back(':');
            write_value(out, element);
        }
        out.push_back('}');
    }
};

}  // namespace voxlane::shell::command
