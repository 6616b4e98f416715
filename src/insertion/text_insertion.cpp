/*
 * Tries to paste a text into the application in front and turns the outcome into one result for
 * the pages. When the caller prefers the clipboard or the paste returns an error, the text is
 * stored as the paste hotkey's entry instead, and the result names the chord to press. The
 * application context is gathered before that choice, so both outcomes can carry it.
 */
#include "insertion/text_insertion.h"

#include "framework/app.h"
#include "framework/log.h"
#include "insertion/context_capture.h"
#include "insertion/paste_hotkey.h"

namespace voxlane::insertion {

namespace {

using Json = nlohmann::ordered_json;

template <class T>
Json or_null(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// Not pasted: the text becomes the paste hotkey's entry and the user is told the chord that is in force
// (no hint when none is).
InsertionResult fallback(framework::App& app, const std::string& text, std::optional<AppContext> context) {
    // Storing without an id drops the id of any earlier entry.
    set_current_entry(app, text, std::nullopt);
    const auto chord = registered_paste_hotkey_text(app);
    // Reported as a success although nothing has been pasted yet; callers tell the cases apart by
    // the method. The count is taken from the text as it was given.
    return {true,
            InsertionMethod::VoxlaneClipboard,
            count_code_points(text),
            std::nullopt,
            std::move(context),
            chord ? std::optional<std::string>("Press " + *chord + " to paste") : std::nullopt,
            std::nullopt};
}

}  // namespace

InsertionResult insert_text(framework::App& app, const std::string& text, const TextInsertionOptions& options) {
    // Failing to get a context does not stop the insertion; the result then simply has none.
    auto context = get_active_app_context(app);
    std::optional<AppContext> app_context;
    if (context) app_context = std::move(*context);
    if (options.prefer_clipboard) return fallback(app, text, std::move(app_context));
    // Read before the paste, so it describes the field as it was before the text arrived. The
    // clipboard path does not need it and returns earlier.
    auto field = get_focused_text_field();
    auto pasted = insert_text_for_app(app, text, options.keyboard_options, std::nullopt);
    if (!pasted) {
        log::module("text_insertion")
            ->warn("Keyboard simulation failed: {}, falling back to clipboard", pasted.error().display());
        return fallback(app, text, std::move(app_context));
    }
    return {pasted->success,
            InsertionMethod::DirectTyping,
            pasted->chars_inserted,
            field ? std::optional(*field) : std::nullopt,
            std::move(app_context),
            std::nullopt,
            pasted->error};
}

const char* to_text(InsertionMethod method) {
    switch (method) {
        case InsertionMethod::DirectTyping:
            return "DirectTyping";
        case InsertionMethod::VoxlaneClipboard:
            return "VoxlaneClipboard";
        case InsertionMethod::SystemClipboard:
            break;
    }
    // Also reached by a value outside the enum, so the function returns a valid string on every
    // path.
    return "SystemClipboard";
}

Json to_json(const FocusedTextField& field) {
    Json out;
    out["is_focused"] = field.is_focused;
    out["is_editable"] = field.is_editable;
    out["text"] = or_null(field.text);
    out["cursor_position"] = or_null(field.cursor_position);
    // A selection becomes a two-element array in the pair's own order.
    out["selection"] = field.selection ? Json::array({field.selection->first, field.selection->second}) : Json(nullptr);
    out["element_role"] = or_null(field.element_role);
    return out;
}

Json to_json(const InsertionResult& result) {
    Json out;
    out["success"] = result.success;
    out["method"] = to_text(result.method);
    out["chars_count"] = result.chars_count;
    out["field_info"] = result.field_info ? to_json(*result.field_info) : Json(nullptr);
    out["app_context"] = result.app_context ? to_json(*result.app_context) : Json(nullptr);
    out["message"] = or_null(result.message);
    out["error"] = or_null(result.error);
    return out;
}

}  // namespace voxlane::insertion
