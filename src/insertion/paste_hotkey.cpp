/*
 * Keeps one global chord registered and, when it is pressed, pastes the stored current text into
 * the focused window. The configured text is parsed into a chord and handed to the global-shortcut
 * plug-in, whose callback runs the press handler. The handler debounces, copies the text out of
 * the shared state and passes it to the blocking pool, where the paste may sleep. Registering and
 * unregistering hold `registration` from start to end and take `mutex` inside it only around
 * copies and single writes, never across a plug-in call; new code has to keep that order.
 */
#include "insertion/paste_hotkey.h"

#include <glib.h>

#include <thread>

#include "framework/app.h"
#include "framework/log.h"
#include "framework/plugins/global_shortcut/global_shortcut_plugin.h"
#include "insertion/keyboard.h"

namespace voxlane::insertion {

namespace {

namespace fp = framework::plugins;

auto clipboard_log() { return log::module("clipboard"); }

// May be null when the state is not managed, so each caller tests it before taking a lock.
std::shared_ptr<ClipboardHotkeyStateWrapper> hotkey_state(framework::App& app) {
    return app.states().get<ClipboardHotkeyStateWrapper>();
}

// Null both when there is no plug-in under this name and when it has another type. Registering and
// unregistering report that case as a missing X11 display.
fp::GlobalShortcutPlugin* shortcuts(framework::App& app) {
    return dynamic_cast<fp::GlobalShortcutPlugin*>(app.plugin("global-shortcut"));
}

// The length is passed because a string_view need not end in a NUL. GLib allocates the result, so
// it is copied and then freed here.
std::string lower(std::string_view text) {
    gchar* down = g_utf8_strdown(text.data(), gssize(text.size()));
    std::string out = down;
    g_free(down);
    return out;
}

std::string trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// `name` is the lower-case spelling a user may type, `code` is what the chord stores and `shown`
// is its display text. Rows that share a code, such as "esc" and "escape", must agree on `shown`,
// because the display looks rows up by code and keeps the last match.
struct NamedKey {
    const char* name;
    const char* code;
    const char* shown;
};
constexpr NamedKey k_named_keys[] = {
    {"space", "Space", "Space"},          {"enter", "Enter", "Enter"},        {"return", "Enter", "Enter"},
    {"tab", "Tab", "Tab"},                {"esc", "Escape", "Esc"},           {"escape", "Escape", "Esc"},
    {"backspace", "Backspace", "Backspace"}, {"delete", "Delete", "Delete"}, {"insert", "Insert", "Insert"},
    {"home", "Home", "Home"},             {"end", "End", "End"},              {"pageup", "PageUp", "PageUp"},
    {"pagedown", "PageDown", "PageDown"}, {"up", "ArrowUp", "Up"},            {"arrowup", "ArrowUp", "Up"},
    {"down", "ArrowDown", "Down"},        {"arrowdown", "ArrowDown", "Down"}, {"left", "ArrowLeft", "Left"},
    {"arrowleft", "ArrowLeft", "Left"},   {"right", "ArrowRight", "Right"},   {"arrowright", "ArrowRight", "Right"},
};

// Expects a part that is already trimmed and in lower case: "v" gives "KeyV", "7" gives "Digit7",
// "f12" gives "F12". None means the part names no known key.
std::optional<std::string> key_code_of(const std::string& part) {
    if (part.size() == 1 && part[0] >= 'a' && part[0] <= 'z') return "Key" + std::string(1, char(part[0] - 'a' + 'A'));
    if (part.size() == 1 && part[0] >= '0' && part[0] <= '9') return "Digit" + part;
    // The length test leaves a lone "f" to the letter rule above and limits the number to two
    // digits, so stoi cannot overflow. "f05" fails on its leading zero, and "f21" fails the range
    // below and then finds no row in the table either.
    if (part.size() >= 2 && part.size() <= 3 && part[0] == 'f' && part[1] >= '1' && part[1] <= '9') {
        const std::string digits = part.substr(1);
        if (digits.find_first_not_of("0123456789") == std::string::npos) {
            const int n = std::stoi(digits);
            if (n >= 1 && n <= 20 && std::to_string(n) == digits) return "F" + digits;
        }
    }
    for (const auto& k : k_named_keys)
        if (part == k.name) return std::string(k.code);
    return std::nullopt;
}

void emit_ignoring_failure(framework::App& app, std::string_view event) {
    try {
        app.emit(event, nullptr);
    } catch (const std::exception&) {
        // The pages miss one notice; the paste itself is done.
    }
}

}  // namespace

// Splits at each '+' and sorts every part into a modifier flag or a key, stopping at the first
// part that is neither. Modifiers may come in any order and may repeat, since they are only OR-ed
// together.
std::expected<Shortcut, std::string> parse_paste_hotkey(std::string_view text) {
    Shortcut out;
    std::optional<std::string> key;
    std::size_t start = 0;
    for (;;) {
        const std::size_t plus = text.find('+', start);
        // For the last part `plus` is npos, which as a length takes the rest of the text. A
        // trailing '+' as in "ctrl+" leaves an empty last part, which ends in the unknown-key
        // error.
        const std::string part = lower(trimmed(text.substr(start, plus == std::string_view::npos ? plus : plus - start)));
        if (part == "ctrl" || part == "control")
            out.modifiers |= fp::k_modifier_control;
        else if (part == "alt" || part == "option")
            out.modifiers |= fp::k_modifier_alt;
        else if (part == "shift")
            out.modifiers |= fp::k_modifier_shift;
        else if (part == "cmd" || part == "command" || part == "meta" || part == "super")
            out.modifiers |= fp::k_modifier_super;
        else if (auto code = key_code_of(part))
            key = std::move(code);
        else
            return std::unexpected("Unknown key in paste hotkey: " + part);
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    if (!key) return std::unexpected("Paste hotkey must include a non-modifier key");
    out.key = std::move(*key);
    return out;
}

// The order is fixed whatever the user typed: "shift+ctrl+escape" is shown as "Ctrl+Shift+Esc".
std::string chord_display_text(const Shortcut& shortcut) {
    std::string out;
    if (shortcut.modifiers & fp::k_modifier_control) out += "Ctrl+";
    if (shortcut.modifiers & fp::k_modifier_alt) out += "Alt+";
    if (shortcut.modifiers & fp::k_modifier_shift) out += "Shift+";
    if (shortcut.modifiers & fp::k_modifier_super) out += "Super+";
    const std::string& code = shortcut.key;
    if (code.starts_with("Key") || code.starts_with("Digit"))
        out += code.substr(code.starts_with("Key") ? 3 : 5);
    else {
        // Codes without a row in the table, such as "F12", are shown as they are.
        std::string shown = code;
        for (const auto& k : k_named_keys)
            if (code == k.code) shown = k.shown;
        out += shown;
    }
    return out;
}

std::optional<std::string> registered_paste_hotkey_text(framework::App& app) {
    std::optional<Shortcut> registered;
    if (auto s = hotkey_state(app)) {
        std::lock_guard lock(s->mutex);
        registered = s->state.registered;
    }
    if (!registered) return std::nullopt;
    return chord_display_text(*registered);
}

// Gives up the chord held before, then registers the one the config asks for. The old chord goes
// first, so a new one that does not parse or is refused leaves nothing registered, and
// `registered` stays empty to match.
std::expected<void, std::string> register_paste_hotkey(framework::App& app) {
    auto s = hotkey_state(app);
    if (!s) return std::unexpected("Failed to register paste hotkey: the paste hotkey has no state");
    std::lock_guard registering(s->registration);
    ClipboardConfig config;
    std::optional<Shortcut> previous;
    {
        // Config and old chord are copied under one lock, so both come from the same moment and
        // the slow steps below need no `mutex`.
        std::lock_guard lock(s->mutex);
        config = s->state.config;
        previous = s->state.registered;
    }
    if (!config.enabled) {
        clipboard_log()->info("Voxlane clipboard paste hotkey is disabled");
        return {};
    }
    auto* plugin = shortcuts(app);
    if (previous) {
        // Whatever the plug-in answers, the old chord is not ours any more.
        if (plugin) (void)plugin->unregister_shortcut(*previous);
        std::lock_guard lock(s->mutex);
        s->state.registered.reset();
    }
    // The default is wrapped as a successful parse, so one error check serves both cases.
    auto chord = config.custom_hotkey ? parse_paste_hotkey(*config.custom_hotkey) : k_default_paste_hotkey;
    if (!chord) return std::unexpected(chord.error());
    if (!plugin) return std::unexpected("Failed to register paste hotkey: Global shortcuts need an X11 display");
    // The callback keeps a reference to the app, which therefore has to outlive the registration.
    auto registered = plugin->register_shortcut(*chord, [&app](const Shortcut&, ShortcutState state) {
        handle_paste_hotkey(app, state);
    });
    if (!registered) return std::unexpected("Failed to register paste hotkey: " + registered.error());
    // Recorded only after the plug-in has accepted the chord, so the user is not shown one that
    // was refused.
    std::lock_guard lock(s->mutex);
    s->state.registered = *chord;
    return {};
}

// Succeeds when there is no state or nothing is registered, so it can be called repeatedly.
std::expected<void, std::string> unregister_paste_hotkey(framework::App& app) {
    auto s = hotkey_state(app);
    if (!s) return {};
    std::lock_guard registering(s->registration);
    std::optional<Shortcut> registered;
    {
        std::lock_guard lock(s->mutex);
        registered = s->state.registered;
    }
    if (!registered) return {};
    auto* plugin = shortcuts(app);
    if (!plugin) return std::unexpected("Failed to unregister paste hotkey: Global shortcuts need an X11 display");
    // On failure `registered` is kept, so a later call can try again with the same chord.
    if (auto done = plugin->unregister_shortcut(*registered); !done)
        return std::unexpected("Failed to unregister paste hotkey: " + done.error());
    {
        std::lock_guard lock(s->mutex);
        s->state.registered.reset();
    }
    clipboard_log()->info("Unregistered Voxlane clipboard paste hotkey");
    return {};
}

void handle_paste_hotkey(framework::App& app, ShortcutState pressed) {
    if (pressed != ShortcutState::Pressed) return;
    auto s = hotkey_state(app);
    if (!s) return;
    const auto now = s->clock();
    // A dropped press does not move `last_paste`. With presses at 0, 300 and 600 ms, the second is
    // dropped and the third passes, because it is measured from 0.
    if (s->last_paste && now - *s->last_paste < k_paste_debounce) {
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - *s->last_paste).count();
        clipboard_log()->debug("Voxlane clipboard paste debounced ({}ms since last)", since);
        return;
    }
    s->last_paste = now;
    clipboard_log()->info("Voxlane clipboard paste hotkey triggered");
    std::optional<std::string> text;
    {
        // Copied so that the lock is released before the paste is queued or an event is emitted.
        std::lock_guard lock(s->mutex);
        text = s->state.current_text;
    }
    if (text) {
        paste_current_text(app, std::move(*text));
        return;
    }
    emit_ignoring_failure(app, "voxlane-clipboard-empty");
    clipboard_log()->info("No transcription to paste");
}

void paste_current_text(framework::App& app, std::string text) {
    // The task owns its copy of the text, so a new current entry set during the delay does not
    // change what is pasted. The exception handler keeps a failure in the task from leaving it.
    app.runtime().spawn_blocking([&app, text = std::move(text)] {
        try {
            std::this_thread::sleep_for(k_paste_hotkey_delay);
            const InsertOptions options{0, true, true, true};
            auto result = insert_text_for_app(app, text + " ", options, std::nullopt);
            if (!result) {
                clipboard_log()->error("Voxlane clipboard paste failed: {}", result.error().display());
                return;
            }
            clipboard_log()->info("Voxlane clipboard paste: {} chars inserted", result->chars_inserted);
            emit_ignoring_failure(app, "voxlane-clipboard-pasted");
        } catch (const std::exception& e) {
            clipboard_log()->error("Voxlane clipboard paste task panicked: {}", e.what());
        }
    });
}

// Text and id are replaced under one lock, so a reader never sees the text of one entry with the
// id of another. Passing no id clears the earlier one.
void set_current_entry(framework::App& app, std::string text, std::optional<std::string> entry_id) {
    auto s = hotkey_state(app);
    if (!s) return;
    std::lock_guard lock(s->mutex);
    s->state.current_text = std::move(text);
    s->state.current_entry_id = std::move(entry_id);
}

nlohmann::ordered_json to_json(const ClipboardConfig& config) {
    nlohmann::ordered_json out;
    out["enabled"] = config.enabled;
    // Both branches are spelled as JSON values because the conditional needs one common type; an
    // unset chord is written as null, not left out.
    out["customHotkey"] = config.custom_hotkey ? nlohmann::ordered_json(*config.custom_hotkey) : nlohmann::ordered_json(nullptr);
    return out;
}

}  // namespace voxlane::insertion
