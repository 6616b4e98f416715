// How the insertion records cross the command interface: written by the insertion module's own JSON
// forms (one key order for pages and services), options read with their defaults.
#pragma once

#include "insertion/paste_hotkey.h"
#include "insertion/text_insertion.h"
#include "shell/command/json_read.h"
#include "shell/command/json_write.h"
#include "shell/command/record.h"

namespace voxlane::insertion {
VOXLANE_RECORD_CAMEL(ClipboardConfig, enabled, custom_hotkey)
}  // namespace voxlane::insertion

namespace voxlane::shell::command {

// Writes a type through its to_json().
template <class T>
struct JsonWriterByToJson {
    static void write(std::string& out, const T& value) { out += insertion::to_json(value).dump(); }
};
template <>
struct JsonWriter<insertion::KeyboardResult> : JsonWriterByToJson<insertion::KeyboardResult> {};
template <>
struct JsonWriter<insertion::InsertionResult> : JsonWriterByToJson<insertion::InsertionResult> {};
template <>
struct JsonWriter<insertion::FocusedTextField> : JsonWriterByToJson<insertion::FocusedTextField> {};

namespace detail {
// Reads `key` of `object` into `field` when present; a value of the wrong type is the error.
template <class T>
std::optional<std::string> read_defaulted(const Json& object, const char* key, T& field) {
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    auto read = JsonReader<T>::read(*it);
    if (!read) return std::move(read.error());
    field = std::move(*read);
    return std::nullopt;
}
}  // namespace detail

// Absent keys take their defaults; null is a value of the wrong type like any other.
template <>
struct JsonReader<insertion::InsertOptions> {
    static std::expected<insertion::InsertOptions, std::string> read(const Json& value) {
        if (!value.is_object()) return std::unexpected(invalid_type(value, "struct InsertOptions"));
        insertion::InsertOptions out;
        for (auto error : {detail::read_defaulted(value, "keystroke_delay_ms", out.keystroke_delay_ms),
                           detail::read_defaulted(value, "simulate_typing", out.simulate_typing),
                           detail::read_defaulted(value, "handle_special_chars", out.handle_special_chars),
                           detail::read_defaulted(value, "skip_paste_verification", out.skip_paste_verification)})
            if (error) return std::unexpected(std::move(*error));
        return out;
    }
};

template <>
struct JsonReader<insertion::TextInsertionOptions> {
    static std::expected<insertion::TextInsertionOptions, std::string> read(const Json& value) {
        if (!value.is_object()) return std::unexpected(invalid_type(value, "struct TextInsertionOptions"));
        insertion::TextInsertionOptions out;
        for (auto error : {detail::read_defaulted(value, "prefer_clipboard", out.prefer_clipboard),
                           detail::read_defaulted(value, "show_fallback_notification", out.show_fallback_notification),
                           detail::read_defaulted(value, "keyboard_options", out.keyboard_options)})
            if (error) return std::unexpected(std::move(*error));
        return out;
    }
};

}  // namespace voxlane::shell::command
