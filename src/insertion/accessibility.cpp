/*
 * Supplies the focused input element as a whole record or as its text alone, and puts failures
 * into words; read_visible_text builds on the probe and passes its error through unchanged.
 */
#include "insertion/accessibility.h"

#include "framework/log.h"

namespace voxlane::insertion {

std::string AccessibilityError::display() const {
    switch (m_kind) {
        case Kind::PermissionDenied:
            return "Accessibility permission not granted";
        case Kind::NoFocusedElement:
            return "No focused element found";
        case Kind::NotTextField:
            return "Focused element is not a text field";
        case Kind::NoTextContent:
            return "No text content available";
        case Kind::UnsupportedPlatform:
            return "Platform not supported";
        case Kind::SystemError:
            return "System error: " + m_message;
    }
    // Reached only by a value outside the enumerators; it keeps every path returning a string.
    return {};
}

std::expected<FocusedTextField, AccessibilityError> get_focused_text_field() {
    log::module("accessibility")
        ->debug(
            "[Accessibility] Windows: returning default focused text field (UIAutomation not yet "
            "implemented)");
    return FocusedTextField{};
}

std::expected<std::string, AccessibilityError> read_visible_text() {
    auto field = get_focused_text_field();
    if (!field) return std::unexpected(field.error());
    // The default record carries no text, so it ends here. A text that is present but empty counts
    // as success and is returned as "".
    if (!field->text) return std::unexpected(AccessibilityError(AccessibilityError::Kind::NoTextContent));
    return *field->text;
}

}  // namespace voxlane::insertion
