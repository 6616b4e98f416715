/*
 * Picks a writing style from settings rows keyed by category, falling back to a fixed default per
 * category. One path looks up a category the caller names; the other serves a dictation, where an
 * override wins before the context is parsed or the database is touched. Stored values are checked
 * against the known names before use, since a row can hold any text.
 */
#include "transcription/style_preference.h"

#include <nlohmann/json.hpp>

#include "db/settings_store.h"
#include "framework/log.h"
#include "transcription/style_override.h"

namespace voxlane::transcription {

std::string default_style_for_category(std::string_view category) {
    return category == "code" || category == "personal" ? "casual" : "formal";
}

std::expected<std::string, std::string> get_style_for_category(db::DbState& state,
                                                               std::string_view category) {
    auto lock = db::acquire(state);
    if (!lock) return std::unexpected(lock.error());
    const std::string key = "style_" + std::string(category);
    const std::string fallback = default_style_for_category(category);
    // The result has two layers: an empty `value` is a failed read, an empty `*value` is a missing
    // row, and `**value` is the stored text.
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

std::optional<std::string> context_text_member(const std::optional<std::string>& context_json,
                                               std::string_view key) {
    if (!context_json) return std::nullopt;
    // With exceptions off, malformed text gives a discarded value, which is not an object, so the
    // next check rejects it too.
    auto value = nlohmann::json::parse(*context_json, nullptr, false);
    if (!value.is_object()) return std::nullopt;
    auto member = value.find(key);
    if (member == value.end() || !member->is_string()) return std::nullopt;
    return member->get<std::string>();
}

std::optional<std::string> resolve_style(framework::App& app, const std::optional<std::string>& context_json,
                                         std::optional<std::string>& dictation_override) {
    auto log = log::module("transcription");
    // The override is the web interface's word (its tutorial) and goes out unchecked.
    if (auto fresh = get_style_override()) dictation_override = std::move(fresh);
    // Holds the override just taken or one kept from an earlier attempt. Returning it makes a
    // copy, so the caller's value survives for the next attempt.
    if (dictation_override) {
        log->info("Using style override: {}", *dictation_override);
        return dictation_override;
    }

    // A context of {"style_category":"code"} leads to the row "style_code"; if that member is a
    // number, the row is "style_other", whose default is "formal".
    const std::string category = context_text_member(context_json, "style_category").value_or("other");
    auto state = app.states().get<db::DbState>();
    if (!state) return std::nullopt;
    // Held until the function returns, because the query below uses the connection reached through
    // it.
    auto lock = state->lock();
    if (!lock) return std::nullopt;

    auto value = db::read_setting(lock->connection(), "style_" + category);
    if (!value) {
        log->error("Failed to query style preference: {}", value.error());
        return default_style_for_category(category);
    }
    if (!*value) {
        log->info("No style preference for category '{}', using default", category);
        return default_style_for_category(category);
    }
    if (is_style_name(**value)) {
        log->info("Found style preference for category '{}': {}", category, **value);
        return std::move(**value);
    }
    log->warn("Invalid style value '{}', using default", **value);
    return default_style_for_category(category);
}

}  // namespace voxlane::transcription
