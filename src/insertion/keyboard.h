// Inserting a text into the application in front: the text goes onto the clipboard, Ctrl+V is
// simulated, and the clipboard's earlier content comes back two seconds later unless the user has
// copied something else meanwhile. Log target: the module "keyboard".
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace voxlane::framework {
class App;
}

namespace voxlane::insertion {

// How a caller would like the text typed. Every value pastes the same way.
struct InsertOptions {
    std::uint32_t keystroke_delay_ms = 0;
    bool simulate_typing = true;
    bool handle_special_chars = true;
    bool skip_paste_verification = false;
    bool operator==(const InsertOptions&) const = default;
};

struct KeyboardResult {
    bool success = true;
    std::uint64_t chars_inserted = 0;  // code points, after the Caps Lock conversion
    std::optional<std::string> error;
    bool operator==(const KeyboardResult&) const = default;
};

class KeyboardError {
  public:
    enum class Kind { InitializationFailed, TypingFailed, KeySendFailed };
    KeyboardError(Kind kind, std::string text) : m_kind(kind), m_text(std::move(text)) {}
    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const std::string& text() const { return m_text; }
    // "Failed to initialize keyboard simulation: {}", "Failed to type text: {}", "Failed to send key: {}".
    [[nodiscard]] std::string display() const;

  private:
    Kind m_kind;
    std::string m_text;
};

// How long after a paste the clipboard's earlier content is put back.
inline constexpr std::chrono::milliseconds k_clipboard_restore_delay{2000};

// Pastes `text` into the focused window. Blocks the caller for the paste's fixed waits (at least
// 130 ms) and returns before the restore. Call it from a worker thread: the clipboard work runs on
// the main loop and is waited for.
[[nodiscard]] std::expected<KeyboardResult, KeyboardError> insert_text_for_app(
    framework::App& app, const std::string& text, const InsertOptions& options,
    const std::optional<std::string>& app_id);

// Sends Ctrl+V to the focused window once, after any modifier the user still holds is up (at most
// about 500 ms). Every key pressed here is released again on every path.
[[nodiscard]] std::expected<void, KeyboardError> send_paste_shortcut(framework::App& app);

// The number of Unicode code points of a UTF-8 text.
[[nodiscard]] std::uint64_t count_code_points(std::string_view text);

[[nodiscard]] nlohmann::ordered_json to_json(const KeyboardResult& result);

}  // namespace voxlane::insertion
