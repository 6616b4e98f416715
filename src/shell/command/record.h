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

template <DeclaredRecord T>
struct JsonReader<T> {
    static std::expected<T, std::string> read(const Json& value) {
        const auto& info = record_info<T>();
        constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(info.fields)>>;
        T record{};
        if (value.is_object()) {
            std::array<bool, count> seen{};
            // The map keeps its keys in ascending byte order, the order the pairs are examined in.
            for (const auto& [key, element] : value.items()) {
                std::optional<std::string> error;
                std::size_t i = 0;
                std::apply(
                    [&](const auto&... field) {
                        (
                            [&] {
                                const std::size_t index = i++;
                                if (seen[index] || error || info.keys[index] != key) return;
                                seen[index] = true;
                                using Member = std::remove_cvref_t<decltype(record.*(field.member))>;
                                auto read = JsonReader<Member>::read(element);
                                if (!read) {
                                    error = std::move(read.error());
                                } else {
                                    record.*(field.member) = std::move(*read);
                                }
                            }(),
                            ...);
                    },
                    info.fields);
                if (error) return std::unexpected(std::move(*error));
            }
            std::optional<std::string> missing;
            std::size_t i = 0;
            std::apply(
                [&](const auto&... field) {
                    (
                        [&] {
                            const std::size_t index = i++;
                            using Member = std::remove_cvref_t<decltype(record.*(field.member))>;
                            if (!missing && !seen[index] && !IsOptional<Member>::value)
                                missing = missing_field(info.keys[index]);
                        }(),
                        ...);
                },
                info.fields);
            if (missing) return std::unexpected(std::move(*missing));
            return record;
        }
        if (value.is_array()) {
            std::optional<std::string> error;
            std::size_t i = 0;
            std::apply(
                [&](const auto&... field) {
                    (
                        [&] {
                            const std::size_t index = i++;
                            if (error) return;
                            if (index >= value.size()) {
                                error = invalid_length(value.size(), info.expected_elements);
                                return;
                            }
                            using Member = std::remove_cvref_t<decltype(record.*(field.member))>;
                            auto read = JsonReader<Member>::read(value[index]);
                            if (!read) {
                                error = std::move(read.error());
                            } else {
                                record.*(field.member) = std::move(*read);
                            }
                        }(),
                        ...);
                },
                info.fields);
            if (error) return std::unexpected(std::move(*error));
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
        const auto& info = record_info<T>();
        out.push_back('{');
        std::size_t i = 0;
        std::apply(
            [&](const auto&... field) {
                (
                    [&] {
                        const std::size_t index = i++;
                        if (index > 0) out.push_back(',');
                        append_string(out, info.keys[index]);
                        out.push_back(':');
                        write_value(out, record.*(field.member));
                    }(),
                    ...);
            },
            info.fields);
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
