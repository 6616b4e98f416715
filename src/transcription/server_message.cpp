#include "transcription/server_message.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "transcription/strict_json.h"

namespace voxlane::transcription {

namespace {

using json = nlohmann::json;

// Reads the members of one object by name, remembering the first problem.
class Members {
  public:
    explicit Members(const json& object) : m_object(object) {}

    std::string required_string(const char* name) {
        auto it = m_object.find(name);
        if (it == m_object.end()) return fail(fmt::format("missing field `{}`", name)), std::string();
        if (!it->is_string())
            return fail(fmt::format("invalid type for `{}`, expected a string", name)), std::string();
        return it->get<std::string>();
    }
    std::optional<std::string> optional_string(const char* name) {
        auto it = m_object.find(name);
        if (it == m_object.end() || it->is_null()) return std::nullopt;
        if (!it->is_string())
            return fail(fmt::format("invalid type for `{}`, expected a string", name)), std::nullopt;
        return it->get<std::string>();
    }
    std::optional<bool> optional_bool(const char* name, bool null_allowed) {
        auto it = m_object.find(name);
        if (it == m_object.end()) return std::nullopt;
        if (it->is_null() && null_allowed) return std::nullopt;
        if (!it->is_boolean())
            return fail(fmt::format("invalid type for `{}`, expected a boolean", name)), std::nullopt;
        return it->get<bool>();
    }
    std::optional<double> optional_number(const char* name) {
        auto it = m_object.find(name);
        if (it == m_object.end() || it->is_null()) return std::nullopt;
        if (!it->is_number())
            return fail(fmt::format("invalid type for `{}`, expected a number", name)), std::nullopt;
        return it->get<double>();
    }
    [[nodiscard]] const std::optional<std::string>& error() const { return m_error; }

  private:
    void fail(std::string text) {
        if (!m_error) m_error = std::move(text);
    }
    const json& m_object;
    std::optional<std::string> m_error;
};

template <class T>
std::expected<T, std::string> checked(T value, const Members& members) {
    if (members.error()) return std::unexpected(*members.error());
    return value;
}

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
    return checked(std::move(result), m);
}

}  // namespace

std::expected<ServerMessage, std::string> parse_server_message(std::string_view text) {
    auto object = read_object(text);
    if (!object) return std::unexpected(object.error());
    auto tag = object->find("type");
    if (tag == object->end()) return std::unexpected("missing field `type`");
    if (!tag->is_string()) return std::unexpected("invalid type for `type`, expected a string");
    const auto& type = tag->get_ref<const std::string&>();
    if (type == "transcription") {
        auto result = result_from(*object);
        if (!result) return std::unexpected(result.error());
        return ServerMessage(std::move(*result));
    }
    if (type == "status") {
        Members m(*object);
        StatusMessage status{m.required_string("message")};
        auto checked_status = checked(std::move(status), m);
        if (!checked_status) return std::unexpected(checked_status.error());
        return ServerMessage(std::move(*checked_status));
    }
    if (type == "error") {
        Members m(*object);
        ErrorMessage error{m.required_string("message"), m.optional_string("code")};
        auto checked_error = checked(std::move(error), m);
        if (!checked_error) return std::unexpected(checked_error.error());
        return ServerMessage(std::move(*checked_error));
    }
    return std::unexpected(
        fmt::format("unknown variant `{}`, expected one of `transcription`, `status`, `error`", type));
}

std::expected<TranscriptionResult, std::string> parse_transcription_result(std::string_view text) {
    auto object = read_object(text);
    if (!object) return std::unexpected(object.error());
    return result_from(*object);
}

}  // namespace voxlane::transcription
