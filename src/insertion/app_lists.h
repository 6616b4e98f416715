// The application lists that classify the application in front, and the tests built on them.
// Each list holds Windows executable names and macOS bundle identifiers, which match when the
// lower-cased identifier contains a lower-cased entry anywhere (the native-document list: starts with
// one), and the Linux executable names (or WM_CLASS classes) of the same applications, which match
// only as the whole lower-cased identifier; a Linux entry ending in "-" matches any longer name that
// starts with it ("jetbrains-" takes "jetbrains-idea").
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace voxlane::insertion {

struct AppList {
    std::span<const std::string_view> identifiers;  // Windows and macOS: containment
    std::span<const std::string_view> linux_names;  // Linux: whole names
};

// Whether `app_id` is one of the list's applications, by the rules above.
[[nodiscard]] bool list_matches(const AppList& list, std::string_view app_id);

struct AppCategories {
    bool is_browser = false;
    std::string context_category;  // browser, editor, email, chat, general
    std::string style_category;    // email, personal, work, code, other
    bool operator==(const AppCategories&) const = default;
};
[[nodiscard]] AppCategories classify_app(std::string_view app_id);

// False for none; else whether the Electron list matches.
[[nodiscard]] bool is_electron_app(const std::optional<std::string>& app_id);
// False for none; else whether the identifier starts with one of the native-document prefixes or is
// one of its Linux names.
[[nodiscard]] bool is_native_doc_app(const std::optional<std::string>& app_id);
// Whether the identifier denotes this program: "com.voxlane.app", or anything holding "voxlane"
// (the executable and the test driver, whatever their suffix), compared lower-cased.
[[nodiscard]] bool is_voxlane_app_id(std::string_view app_id);

// The executable's name without its trailing ".exe" and then ".EXE" (every repetition at the end).
[[nodiscard]] std::string app_name_from_id(std::string_view app_id);

}  // namespace voxlane::insertion
