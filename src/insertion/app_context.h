// The captured context of the application the user dictates into, its code context and the failure of
// reading it. One record per capture; it travels with the recording, is stored with the transcription
// and is echoed to the pages.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace voxlane::insertion {

struct CodeContext {
    std::optional<std::string> language;
    std::optional<std::string> naming_convention;  // "camelCase" or "snake_case"
    std::vector<std::string> symbols;              // at most 30, ascending byte order, distinct
    std::optional<std::string> file_path;
    bool operator==(const CodeContext&) const = default;
};

struct AppContext {
    std::optional<std::string> app_name;  // the executable's name without a trailing ".exe"/".EXE"
    std::optional<std::string> app_id;    // the executable's file name
    std::optional<std::string> window_title;
    std::optional<std::string> url;
    bool is_browser = false;
    std::optional<std::string> context_category;  // browser, editor, email, chat, general
    std::optional<std::string> style_category;    // email, personal, work, code, other
    std::optional<std::string> visible_text;
    std::optional<CodeContext> code_context;
    std::optional<std::string> detected_app_name;
    std::optional<std::string> domain;
    std::optional<std::string> favicon_path;
    bool operator==(const AppContext&) const = default;
};

class AppContextError {
  public:
    enum class Kind { PlatformNotSupported, ActiveApplicationFailed };

    [[nodiscard]] static AppContextError platform_not_supported() {
        return AppContextError(Kind::PlatformNotSupported, {});
    }
    [[nodiscard]] static AppContextError active_application_failed(std::string message) {
        return AppContextError(Kind::ActiveApplicationFailed, std::move(message));
    }
    [[nodiscard]] Kind kind() const { return m_kind; }
    // "Platform not supported" or "Failed to get active application: {message}".
    [[nodiscard]] std::string display() const {
        return m_kind == Kind::PlatformNotSupported ? "Platform not supported"
                                                    : "Failed to get active application: " + m_message;
    }
    bool operator==(const AppContextError&) const = default;

  private:
    AppContextError(Kind kind, std::string message) : m_kind(kind), m_message(std::move(message)) {}
    Kind m_kind;
    std::string m_message;
};

// The JSON forms: every key always present in declaration order, absent values as null. Texts that are
// not valid UTF-8 have their bad bytes replaced, so writing never fails.
[[nodiscard]] nlohmann::ordered_json to_json(const CodeContext& context);
[[nodiscard]] nlohmann::ordered_json to_json(const AppContext& context);
// Compact JSON text of the record (what the pages and the service receive).
[[nodiscard]] std::string to_json_text(const AppContext& context);

}  // namespace voxlane::insertion
