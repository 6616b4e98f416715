// The focused-field probe: what the desktop tells about the input element that has the keyboard focus.
// This desktop offers no reading of another application's fields here, so the probe always answers
// the default record (focused, editable, role "Unknown", nothing else known).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>

namespace voxlane::insertion {

struct FocusedTextField {
    bool is_focused = true;
    bool is_editable = true;
    std::optional<std::string> text;
    std::optional<std::uint64_t> cursor_position;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> selection;  // start, end
    std::optional<std::string> element_role = std::string("Unknown");
    bool operator==(const FocusedTextField&) const = default;
};

class AccessibilityError {
  public:
    enum class Kind {
        PermissionDenied,
        NoFocusedElement,
        NotTextField,
        NoTextContent,
        UnsupportedPlatform,
        SystemError
    };

    explicit AccessibilityError(Kind kind, std::string message = {})
        : m_kind(kind), m_message(std::move(message)) {}
    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] std::string display() const;
    bool operator==(const AccessibilityError&) const = default;

  private:
    Kind m_kind;
    std::string m_message;  // SystemError only
};

// The probe: logs at debug "[Accessibility] Windows: returning default focused text field
// (UIAutomation not yet implemented)" and answers the default record; no lock, no other effect.
[[nodiscard]] std::expected<FocusedTextField, AccessibilityError> get_focused_text_field();

// The text of the focused field; NoTextContent ("No text content available") when the probe gives none.
[[nodiscard]] std::expected<std::string, AccessibilityError> read_visible_text();

}  // namespace voxlane::insertion
