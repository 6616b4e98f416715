#include "transcription/style_preference.h"

#include "db/settings_store.h"
#include "framework/log.h"
#include "transcription/style_override.h"

namespace voxlane::transcription {

std::expected<std::string, std::string> get_style_for_category(db::DbState& state,
                                                               std::string_view category) {
    auto lock = db::acquire(state);
    if (!lock) return std::unexpected(lock.error());
    const std::string key = "style_" + std::string(category);
    const std::string fallback = category == "personal" ? "casual" : "formal";
    auto value = db::read_setting(lock->connection(), key);
    if (!value) {
        log::root()->error("Failed to get style preference for category '{}': {}", category, value.error());
        return fallback;
    }
    if (!*value) return fallback;
    if (is_style_name(**value)) return **value;
    log::root()->warn("Invalid style value '{}' for category '{}', using default", **value, category);
    return fallback;
}

}  // namespace voxlane::transcription
