/*
 * Turns a captured application context into an ordered JSON object and then into one line of text,
 * the nested code context being written by its own overload.
 */
#include "insertion/app_context.h"

namespace voxlane::insertion {

namespace {

// An absent value becomes null while an empty string stays "", so a reader can tell the two apart.
nlohmann::ordered_json optional_text(const std::optional<std::string>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json to_json(const CodeContext& context) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["language"] = optional_text(context.language);
    out["naming_convention"] = optional_text(context.naming_convention);
    out["symbols"] = context.symbols;
    out["file_path"] = optional_text(context.file_path);
    return out;
}

nlohmann::ordered_json to_json(const AppContext& context) {
    // ordered_json keeps keys in the order of first assignment, so the statements below fix the
    // output order.
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["app_name"] = optional_text(context.app_name);
    out["app_id"] = optional_text(context.app_id);
    out["window_title"] = optional_text(context.window_title);
    out["url"] = optional_text(context.url);
    out["is_browser"] = context.is_browser;
    out["context_category"] = optional_text(context.context_category);
    out["style_category"] = optional_text(context.style_category);
    out["visible_text"] = optional_text(context.visible_text);
    out["code_context"] =
        context.code_context ? to_json(*context.code_context) : nlohmann::ordered_json(nullptr);
    out["detected_app_name"] = optional_text(context.detected_app_name);
    out["domain"] = optional_text(context.domain);
    out["favicon_path"] = optional_text(context.favicon_path);
    return out;
}

std::string to_json_text(const AppContext& context) {
    // Indent -1 gives a single line. The default strict handler would throw here on a bad byte,
    // such as a lone 0xFF in a window title; to_json does not check for that.
    return to_json(context).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace voxlane::insertion
