// Records: plain structs that cross the command interface whole.
//
// A record declares its fields once, in order, in its own namespace, right after the struct:
//
//     struct Note {
//         std::string id;
//         std::optional<double> duration_seconds;
//         bool is_deleted = false;
//     };
//     VOXLANE_RECORD(Note, id, duration_seconds, is_deleted)         // JSON keys = field names
//     VOXLANE_RECORD_CAMEL(HotkeyConfig, key_code, hold_to_record)   // keys keyCode, holdToRecord
//
// Then Note is a command argument and result like any other type (json_read.h, json_write.h):
// - read from an object (pairs examined in ascending byte order of their keys, unknown keys ignored,
//   then the first non-optional field missing in field order gives "missing field `key`") or from an
//   array in field order (exactly one element per field: fewer gives "invalid length 2, expected struct
//   Note with 3 elements", more "invalid length 4, expected fewer elements in array"); any other value
//   gives "invalid type: ..., expected struct Note". std::optional fields are optional, all others
//   required; no field has a default on reading.
// - written as an object with every key in field order, absent values as null.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "shell/command/json_read.h"
#include "shell/command/json_write.h"

namespace voxlane::shell::command {

enum class KeyCase { snake, camel };

template <class Record, class Member>
struct RecordField {
    using member_type = Member;
    std::string_view name;
    Member Record::*member;
};

template <class Record, class... Members>
struct RecordInfo {
    std::string_view name;
    std::tuple<RecordField<Record, Members>...> fields;
    std::array<std::string, sizeof...(Members)> keys;
    std::string expected;           // "struct Note"
    std::string expected_elements;  // "struct Note with 9 elements"
};

[[nodiscard]] inline std::string camel_case(std::string_view snake) {
    std::string out;
    bool upper = false;
    for (char c : snake) {
        if (c == '_') {
            upper = !out.empty();
            continue;
        }
        out.push_back(upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        upper = false;
    }
    return out;
}

template <class Record, class... Members>
RecordInfo<Record, Members...> make_record_info(std::string_view name, KeyCase key_case,
                                                RecordField<Record, Members>... fields) {
    RecordInfo<Record, Members...> info{name, std::tuple(fields...), {}, {}, {}};
    std::size_t i = 0;
    ((info.keys[i++] = key_case == KeyCase::camel ? camel_case(fields.name) : std::string(fields.name)), ...);
    info.expected = "struct " + std::string(name);
    info.expected_elements = info.expected + " with " + std::to_string(sizeof...(Members)) + " elements";
    return info;
}

template <class Record, class Member>
constexpr RecordField<Record, Member> record_field(std::string_view name, Member Record::*member) {
    return {name, member};
}

template <class T>
concept DeclaredRecord = requires {
    voxlane_record_info(static_cast<const T*>(nullptr));
};

// The field list of a declared record, built once.
template <DeclaredRecord T>
const auto& record_info() {
    static const auto info = voxlane_record_info(static_cast<const T*>(nullptr));
    return info;
}

namespace detail {

template <class T>
using RecordFields = std::remove_cvref_t<decltype(record_info<T>().fields)>;

template <class T>
inline constexpr std::size_t record_field_count = std::tuple_size_v<RecordFields<T>>;

template <class T, std::size_t I>
using RecordMember = typename std::tuple_element_t<I, RecordFields<T>>::member_type;

template <class T, std::size_t I>
std::optional<std::string> read_field(T& record, const Json& element) {
    auto read = JsonReader<RecordMember<T, I>>::read(element);
    if (!read) return std::move(read.error());
    record.*(std::get<I>(record_info<T>().fields).member) = std::move(*read);
    return std::nullopt;
}

// Reads field `index` of the record from `element`; the error of its value rule, if any.
template <class T, std::size_t... I>
std::optional<std::string> read_field_at(T& record, std::size_t index, const Json& element,
                                         std::index_sequence<I...>) {
    std::optional<std::string> error;
    ((I == index ? (void)(error = read_field<T, I>(record, element)) : (void)0), ...);
    return error;
}

template <class T, std::size_t... I>
constexpr std::array<bool, sizeof...(I)> required_fields(std::index_sequence<I...>) {
    return {!IsOptional<RecordMember<T, I>>::value...};
}

template <class T, std::size_t... I>
void write_fields(std::string& out, const T& record, std::index_sequence<I...>) {
    const auto& info = record_info<T>();
    ((out += I == 0 ? "" : ",", append_string(out, info.keys[I]), out.push_back(':'),
      write_value(out, record.*(std::get<I>(info.fields).member))),
     ...);
}

}  // namespace detail

template <DeclaredRecord T>
struct JsonReader<T> {
    static std::expected<T, std::string> read(const Json& value) {
        const auto& info = record_info<T>();
        constexpr std::size_t count = detail::record_field_count<T>;
        constexpr auto fields = std::make_index_sequence<count>{};
        T record{};
        if (value.is_object()) {
            std::array<bool, count> seen{};
            // The map keeps its keys in ascending byte order, the order the pairs are examined in.
            for (const auto& [key, element] : value.items()) {
                for (std::size_t i = 0; i < count; ++i) {
                    if (info.keys[i] != key) continue;
                    seen[i] = true;
                    if (auto error = detail::read_field_at(record, i, element, fields)) {
                        return std::unexpected(std::move(*error));
                    }
                    break;
                }
            }
            constexpr auto required = detail::required_fields<T>(fields);
            for (std::size_t i = 0; i < count; ++i) {
                if (required[i] && !seen[i]) return std::unexpected(missing_field(info.keys[i]));
            }
            return record;
        }
        if (value.is_array()) {
            for (std::size_t i = 0; i < count; ++i) {
                if (i >= value.size())
                    return std::unexpected(invalid_length(value.size(), info.expected_elements));
                if (auto error = detail::read_field_at(record, i, value[i], fields)) {
                    return std::unexpected(std::move(*error));
                }
            }
            if (value.size() > count)
                return std::unexpected(invalid_length(value.size(), "fewer elements in array"));
            return record;
        }
        return std::unexpected(invalid_type(value, info.expected));
    }
};

template <DeclaredRecord T>
struct JsonWriter<T> {
    static void write(std::string& out, const T& record) {
        out.push_back('{');
        detail::write_fields(out, record, std::make_index_sequence<detail::record_field_count<T>>{});
        out.push_back('}');
    }
};

}  // namespace voxlane::shell::command

// Expands one record_field(...) per listed field (up to 64).
#define VOXLANE_RECORD_F_(T, f) ::voxlane::shell::command::record_field(#f, &T::f)
#define VOXLANE_RECORD_E1_(...) __VA_ARGS__
#define VOXLANE_RECORD_E2_(...) \
    VOXLANE_RECORD_E1_(VOXLANE_RECORD_E1_(VOXLANE_RECORD_E1_(VOXLANE_RECORD_E1_(__VA_ARGS__))))
#define VOXLANE_RECORD_E3_(...) \
    VOXLANE_RECORD_E2_(VOXLANE_RECORD_E2_(VOXLANE_RECORD_E2_(VOXLANE_RECORD_E2_(__VA_ARGS__))))
#define VOXLANE_RECORD_EXPAND_(...) \
    VOXLANE_RECORD_E3_(VOXLANE_RECORD_E3_(VOXLANE_RECORD_E3_(VOXLANE_RECORD_E3_(__VA_ARGS__))))
#define VOXLANE_RECORD_PARENS_ ()
#define VOXLANE_RECORD_EACH_(T, ...) \
    __VA_OPT__(VOXLANE_RECORD_EXPAND_(VOXLANE_RECORD_EACH_H_(T, __VA_ARGS__)))
#define VOXLANE_RECORD_EACH_H_(T, f, ...) \
    , VOXLANE_RECORD_F_(T, f) __VA_OPT__(VOXLANE_RECORD_EACH_AGAIN_ VOXLANE_RECORD_PARENS_(T, __VA_ARGS__))
#define VOXLANE_RECORD_EACH_AGAIN_() VOXLANE_RECORD_EACH_H_

#define VOXLANE_RECORD_WITH_CASE_(T, key_case, ...)              \
    [[maybe_unused]] inline auto voxlane_record_info(const T*) { \
        return ::voxlane::shell::command::make_record_info<T>(   \
            #T, key_case VOXLANE_RECORD_EACH_(T, __VA_ARGS__));  \
    }

#define VOXLANE_RECORD(T, ...) \
    VOXLANE_RECORD_WITH_CASE_(T, ::voxlane::shell::command::KeyCase::snake, __VA_ARGS__)
#define VOXLANE_RECORD_CAMEL(T, ...) \
    VOXLANE_RECORD_WITH_CASE_(T, ::voxlane::shell::command::KeyCase::camel, __VA_ARGS__)
