/*
 * Carries out the register, unregister, update and query commands for two global hotkeys through
 * one set of shared bodies. A constant per hotkey supplies the error texts and selects the managed
 * state and the press handler, so the public functions only pass that constant along. Registering
 * parses the text, locks the state, releases the chord held, hands a new handler to the shortcut
 * registry and records the outcome. The managed states must exist before a command can succeed.
 */
#include "hotkey/hotkey_registration.h"

#include <memory>

#include "framework/log.h"
#include "hotkey/hotkey_handlers.h"
#include "hotkey/hotkey_services.h"

namespace voxlane::hotkey {

namespace {

auto registration_log() { return log::module("hotkey"); }

// What differs between the two hotkeys.
struct Kind {
    const char* register_failed;
    const char* unregister_failed;
    const char* unregistered_log;
    // Selects the state type, the handler and whether a successful registration is logged here.
    bool notes;
};

constexpr Kind k_dictation{"Failed to register shortcut: ", "Failed to unregister shortcut: ",
                           "Unregistered global hotkey", false};
constexpr Kind k_notes{"Failed to register notes shortcut: ", "Failed to unregister notes shortcut: ",
                       "Unregistered notes global hotkey", true};

// The states are looked up by type, so the two wrappers stay distinct although both come back as
// their shared base.
std::shared_ptr<LockedHotkeyState> state_of(framework::App& app, const Kind& kind) {
    if (kind.notes) return app.states().get<NotesHotkeyStateWrapper>();
    return app.states().get<HotkeyStateWrapper>();
}

// Gives a usable registry even without services: the fallback over a null plug-in answers with
// error texts, so callers need no null check.
std::shared_ptr<ShortcutRegistry> registry_of(framework::App& app) {
    auto services = app.states().get<HotkeyServices>();
    if (services && services->shortcuts) return services->shortcuts;
    return plugin_shortcut_registry(nullptr);
}

std::expected<void, std::string> missing_state() { return std::unexpected(std::string("state not managed")); }

std::expected<void, std::string> register_body(framework::App& app, const HotkeyConfig& config,
                                               const Kind& kind) {
    // Parsing comes before the lock and the release, so unreadable text changes nothing.
    auto shortcut = parse_hotkey(config.hotkey);
    if (!shortcut) return std::unexpected(shortcut.error());
    auto state = state_of(app, kind);
    if (!state) return missing_state();
    auto lock = state->lock();
    if (!lock) return std::unexpected(lock.error());
    auto registry = registry_of(app);
    auto& s = **lock;
    // The old chord goes first, which also lets the same chord be registered again with new
    // settings. The record is cleared only once the registry confirms the release.
    if (s.registered && registry->unregister_shortcut(*s.registered)) s.registered.reset();

    // The handler owns a copy of these settings, so it never has to read them from the locked
    // state.
    HotkeyBinding binding{config.hotkey, config.double_tap_threshold_ms, config.double_tap_enabled};
    // Captured as a plain pointer: the application must outlive the registration.
    framework::App* handle = &app;
    ShortcutHandler handler;
    if (kind.notes) {
        handler = [handle, binding](const HotkeyShortcut&, ShortcutState event) {
            handle_notes_hotkey_event(*handle, binding, event);
        };
    } else {
        handler = [handle, binding](const HotkeyShortcut&, ShortcutState event) {
            handle_hotkey_event(*handle, binding, event);
        };
    }
    if (auto registered = registry->register_shortcut(*shortcut, std::move(handler)); !registered)
        return std::unexpected(kind.register_failed + registered.error());
    // Chord and configuration are recorded only after the registry accepts. Going from "Insert" to
    // a refused "Alt+F", with "Insert" released, leaves no chord recorded and the configuration
    // still at "Insert".
    s.registered = *shortcut;
    s.config = config;
    if (kind.notes) registration_log()->info("Registered global notes hotkey: {}", config.hotkey);
    return {};
}

std::expected<void, std::string> unregister_body(framework::App& app, const Kind& kind) {
    auto state = state_of(app, kind);
    if (!state) return missing_state();
    auto lock = state->lock();
    if (!lock) return std::unexpected(lock.error());
    auto& s = **lock;
    if (!s.registered) return {};
    // On failure the chord stays recorded, so a later call can try the release again.
    if (auto released = registry_of(app)->unregister_shortcut(*s.registered); !released)
        return std::unexpected(kind.unregister_failed + released.error());
    s.registered.reset();
    registration_log()->info("{}", kind.unregistered_log);
    return {};
}

// The first step must return before the second starts, because each takes the same non-recursive
// lock. With unreadable new text the old chord is normally gone already, whereas registering
// directly would have kept it.
std::expected<void, std::string> update_body(framework::App& app, const HotkeyConfig& config,
                                             const Kind& kind) {
    (void)unregister_body(app, kind);
    return register_body(app, config, kind);
}

bool is_registered_body(framework::App& app, const Kind& kind) {
    auto state = state_of(app, kind);
    if (!state) return false;
    auto lock = state->lock();
    return lock && (*lock)->registered.has_value();
}

std::expected<HotkeyConfig, std::string> get_config_body(framework::App& app, const Kind& kind) {
    auto state = state_of(app, kind);
    // Spelled out because missing_state() returns an expected of void, which does not convert to
    // this result type.
    if (!state) return std::unexpected(std::string("state not managed"));
    auto lock = state->lock();
    if (!lock) return std::unexpected(lock.error());
    // The configuration is copied while the lock is still held, so the caller gets a consistent
    // snapshot.
    return (*lock)->config;
}

}  // namespace

std::expected<void, std::string> hotkey_register(framework::App& app, const HotkeyConfig& config) {
    return register_body(app, config, k_dictation);
}
std::expected<void, std::string> hotkey_unregister(framework::App& app) {
    return unregister_body(app, k_dictation);
}
std::expected<void, std::string> hotkey_update_config(framework::App& app, const HotkeyConfig& config) {
    return update_body(app, config, k_dictation);
}
bool hotkey_is_registered(framework::App& app) { return is_registered_body(app, k_dictation); }
std::expected<HotkeyConfig, std::string> hotkey_get_config(framework::App& app) {
    return get_config_body(app, k_dictation);
}

bool hotkey_is_toggle_recording(framework::App& app) {
    auto state = app.states().get<HotkeyStateWrapper>();
    if (!state) return false;
    auto lock = state->lock();
    return lock && (*lock)->is_toggle_recording;
}

// Clears the flag and nothing else: no recording is stopped here. An absent or poisoned state is
// left alone without an error.
void hotkey_reset_toggle(framework::App& app) {
    auto state = app.states().get<HotkeyStateWrapper>();
    if (!state) return;
    auto lock = state->lock();
    if (!lock) return;
    (*lock)->is_toggle_recording = false;
    registration_log()->info("Toggle recording reset");
}

std::expected<void, std::string> notes_hotkey_register(framework::App& app, const HotkeyConfig& config) {
    return register_body(app, config, k_notes);
}
std::expected<void, std::string> notes_hotkey_unregister(framework::App& app) {
    return unregister_body(app, k_notes);
}
std::expected<void, std::string> notes_hotkey_update_config(framework::App& app, const HotkeyConfig& config) {
    return update_body(app, config, k_notes);
}
bool notes_hotkey_is_registered(framework::App& app) { return is_registered_body(app, k_notes); }
std::expected<HotkeyConfig, std::string> notes_hotkey_get_config(framework::App& app) {
    return get_config_body(app, k_notes);
}

}  // namespace voxlane::hotkey
