/*
 * Keeps one optional style for the whole process behind a mutex. A name is checked before the lock
 * is taken; reading either copies the stored style or moves it out. The check and the list in the
 * error text use the same name array, so they cannot disagree.
 */
#include "transcription/style_override.h"

#include <algorithm>
#include <mutex>

#include "framework/log.h"

namespace voxlane::transcription {

namespace {

struct StyleOverrideSlot {
    std::mutex mutex;
    std::optional<std::string> style;
};

StyleOverrideSlot& slot() {
    // Built on the first call; C++ makes this initialization thread-safe.
    static StyleOverrideSlot s;
    return s;
}

// ["formal", "casual", "very_casual", "excited"]
std::string style_list() {
    std::string out = "[";
    for (std::size_t i = 0; i < k_style_names.size(); ++i) {
        if (i) out += ", ";
        out += '"';
        out += k_style_names[i];
        out += '"';
    }
    return out + "]";
}

}  // namespace

bool is_style_name(std::string_view text) {
    return std::ranges::find(k_style_names, text) != k_style_names.end();
}

std::expected<void, std::string> set_style_override(std::optional<std::string> style) {
    if (style && !is_style_name(*style))
        return std::unexpected("Invalid style '" + *style + "'. Valid styles: " + style_list());
    auto& s = slot();
    std::lock_guard lock(s.mutex);
    log::root()->info("Setting style override: {}", style ? "Some(\"" + *style + "\")" : std::string("None"));
    s.style = std::move(style);
    return {};
}

std::optional<std::string> peek_style_override() {
    auto& s = slot();
    std::lock_guard lock(s.mutex);
    return s.style;
}

std::optional<std::string> get_style_override() {
    auto& s = slot();
    std::lock_guard lock(s.mutex);
    // Reading and emptying happen under one lock, so two concurrent callers cannot both receive
    // the same override.
    return std::exchange(s.style, std::nullopt);
}

}  // namespace voxlane::transcription
