// The application lists that classify the application in front, and the tests built on them.
// Each list holds Windows executable names, macOS bundle identifiers and the Linux executable names
// of the same applications. A list matches an identifier when the lower-cased identifier contains a
// lower-cased entry anywhere (the native-document list: starts with one).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace voxlane::insertion {

[[nodiscard]] std::span<const std::string_view> browser_apps();
[[nodiscard]] std::span<const std::string_view> editor_apps();
[[nodiscard]] std::span<const std::string_view> email_apps();
[[nodiscard]] std::span<const std::string_view> chat_apps();
[[nodiscard]] std::span<const std::string_view> personal_apps();
[[nodiscard]] std::span<const std::string_view> work_apps();
[[nodiscard]] std::span<const std::string_view> electron_apps();
[[nodiscard]] std::span<const std::string_view> native_doc_app_prefixes();

// Whether the lower-cased `app_id` contains one of the lower-cased entries.
[[nodiscard]] bool list_matches(std::span<const std::string_view> list, std::string_view app_id);

struct AppCategories {
    bool is_browser = false;
    std::string context_category;  // browser, editor, email, chat, general
    std::string style_category;    // email, personal, work, code, other
    bool operator==(const AppCategories&) const = default;
};
[[nodiscard]] AppCategories classify_app(std::string_view app_id);

// False for none; else whether the Electron list matches.
[[nodiscard]] bool is_electron_app(const std::optional<std::string>& app_id);
// False for none; else whether the identifier starts with one of the native-document prefixes.
[[nodiscard]] bool is_native_doc_app(const std::optional<std::string>& app_id);
// Whether the identifier denotes this program: "com.voxlane.app", or anything holding "voxlane"
// (the executable and the test driver, whatever their suffix), compared lower-cased.
[[nodiscard]] bool is_voxlane_app_id(std::string_view app_id);

// The executable's name without its trailing ".exe" and then ".EXE" (every repetition at the end).
[[nodiscard]] std::string app_name_from_id(std::string_view app_id);

}  // namespace voxlane::insertion
