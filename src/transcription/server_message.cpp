/*
 * Turns one text frame into a typed message in two stages: the text is parsed strictly into a JSON
 * object, then `Members` picks the fields out by name. A field that cannot be read does not stop
 * the reading; its problem is held until `finish()` returns it in place of the value. Both entry
 * points read a transcription through `result_from`, and differ in whether the "type" tag is
 * looked at first. Failures come back as error values with a text.
 */
#include "transcription/server_message.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "transcription/strict_json.h"

namespace voxlane::transcription {

namespace {

using json = nlohmann::json;

// Reads the members of one object by name, remembering the first problem; a member that fails
// reads as empty, and `error()` then tells the caller to give up.
class Members {
  public:
    explicit Members(const json& object) : m_object(object) {}

    // Presence is checked separately because `optional_string()` returns an empty optional for an
    // absent member without recording a problem, while absence is an error here.
    std::string required_string(const char* name) {
        const json* value = find(name);
        if (!value) return fail(fmt::format("missing field `{}`", name)), std::string();
        return optional_string(name).value_or(std::string());
    }
    std::optional<std::string> optional_string(const char* name) {
        const json* value = find(name);
        if (!value || value->is_null()) return std::nullopt;
        if (!value->is_string()) return wrong_type(name, "a string"), std::nullopt;
        return value->get<std::string>();
    }
    // With `null_allowed` false a null goes on to the type check and is recorded as a wrong type;
    // with it true, null reads like an absent member.
    std::optional<bool> optional_bool(const char* name, bool null_allowed) {
        const json* value = find(name);
        if (!value || (value->is_null() && null_allowed)) return std::nullopt;
        if (!value->is_boolean()) return wrong_type(name, "a boolean"), std::nullopt;
        return value->get<bool>();
    }
    std::optional<double> optional_number(const char* name) {
        const json* value = find(name);
        if (!value || value->is_null()) return std::nullopt;
        // Integers pass this check too, so a duration of 3 reads as 3.0.
        if (!value->is_number()) return wrong_type(name, "a number"), std::nullopt;
        return value->get<double>();
    }

    // The read value, or the first problem met while reading it.
    template <class T>
    std::expected<T, std::string> finish(T value) const {
        // The argument is evaluated before this body runs, so reads written inside the call to
        // `finish()` have already recorded their problem.
        if (m_error) return std::unexpected(*m_error);
        return value;
    }

  private:
    const json* find(const char* name) const {
        auto it = m_object.find(name);
        return it == m_object.end() ? nullptr : &*it;
    }
    void wrong_type(const char* name, const char* expected) {
        fail(fmt::format("invalid type for `{}`, expected {}", name, expected));
    }
    void fail(std::string text) {
        // Later problems are dropped: an object with a numeric "text" and a null "is_final"
        // reports "text", which is read first.
        if (!m_error) m_error = std::move(text);
    }
    // Held by reference, so the parsed object must outlive its reader.
    const json& m_object;
    std::optional<std::string> m_error;
};

std::expected<json, std::string> read_object(std::string_view text) {
    auto value = read_strict_json(text, DuplicateMembers::refuse);
    if (!value) return std::unexpected(value.error());
    if (!value->is_object()) return std::unexpected("invalid type, expected an object");
    return value;
}

std::expected<TranscriptionResult, std::string> result_from(const json& object) {
    Members m(object);
    TranscriptionResult result;
    result.text = m.required_string("text");
    result.raw_text = m.optional_string("raw_text");
    // "is_final" may be left out (not final) but not given as null.
    result.is_final = m.optional_bool("is_final", false).value_or(false);
    result.language = m.optional_string("language");
    result.duration = m.optional_number("duration");
    result.enhanced = m.optional_bool("enhanced", true);
    return m.finish(std::move(result));
}

// The type of the read value selects the alternative of the variant; an error passes through
// unchanged.
template <class T>
std::expected<ServerMessage, std::string> as_message(std::expected<T, std::string> read) {
    if (!read) return std::unexpected(std::move(read.error()));
    return ServerMessage(std::move(*read));
}

}  // namespace

std::expected<ServerMessage, std::string> parse_server_message(std::string_view text) {
    auto object = read_object(text);
    if (!object) return std::unexpected(object.error());
    auto tag = object->find("type");
    if (tag == object->end()) return std::unexpected("missing field `type`");
    if (!tag->is_string()) return std::unexpected("invalid type for `type`, expected a string");
    const auto& type = tag->get_ref<const std::string&>();
    if (type == "transcription") return as_message(result_from(*object));
    Members m(*object);
    if (type == "status") return as_message(m.finish(StatusMessage{m.required_string("message")}));
    if (type == "error")
        return as_message(m.finish(ErrorMessage{m.required_string("message"), m.optional_string("code")}));
    return std::unexpected(
        fmt::format("unknown variant `{}`, expected one of `transcription`, `status`, `error`", type));
}

// The tag is not consulted, so an object with an unknown "type" but a valid "text" still reads as
// a result.
std::expected<TranscriptionResult, std::string> parse_transcription_result(std::string_view text) {
    auto object = read_object(text);
    if (!object) return std::unexpected(object.error());
    return result_from(*object);
}

}  // namespace voxlane::transcription
