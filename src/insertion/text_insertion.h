// The pages' way to insert a text: paste it into the application in front, or, when the caller
// prefers or the paste cannot be made, hand it to the paste hotkey and say which chord pastes it.
// Log target: the module "text_insertion".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "insertion/accessibility.h"
#include "insertion/app_context.h"
#include "insertion/keyboard.h"

namespace voxlane::framework {
class App;
}

namespace voxlane::insertion {

struct TextInsertionOptions {
    bool prefer_clipboard = false;
    bool show_fallback_notification = true;  // kept for the pages; changes nothing here
    InsertOptions keyboard_options;
    bool operator==(const TextInsertionOptions&) const = default;
};

enum class InsertionMethod { DirectTyping, VoxlaneClipboard, SystemClipboard };

struct InsertionResult {
    bool success = true;
    InsertionMethod method = InsertionMethod::DirectTyping;
    std::uint64_t chars_count = 0;
    std::optional<FocusedTextField> field_info;
    std::optional<AppContext> app_context;
    std::optional<std::string> message;
    std::optional<std::string> error;
};

// Blocks for the paste; call it from a worker thread. Never fails.
[[nodiscard]] InsertionResult insert_text(framework::App& app, const std::string& text,
                                          const TextInsertionOptions& options);

[[nodiscard]] const char* to_text(InsertionMethod method);
[[nodiscard]] nlohmann::ordered_json to_json(const FocusedTextField& field);
[[nodiscard]] nlohmann::ordered_json to_json(const InsertionResult& result);

}  // namespace voxlane::insertion
