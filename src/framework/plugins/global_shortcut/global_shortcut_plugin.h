// Global key chords on X11: passive grabs on the root window through GDK's display. Each chord has its
// own handler, called on the main thread with one press and one release per physical press, however
// long the key is held.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "framework/plugin.h"
#include "framework/plugins/global_shortcut/shortcut.h"
#include "framework/plugins/main_thread.h"

namespace voxlane::framework::plugins {

using ShortcutHandler = std::function<void(const Shortcut& shortcut, ShortcutState state)>;

class GlobalShortcutPlugin final : public Plugin {
  public:
    GlobalShortcutPlugin();
    ~GlobalShortcutPlugin() override;

    [[nodiscard]] std::string_view name() const override { return "global-shortcut"; }
    void initialize(App& app) override;
    bool handle(App& app, const Invocation& call, const Reply& reply) override;

    // Grabs the chord for this program. Errors: "Shortcut {} is already registered",
    // "Shortcut {} is already taken by another application", "Key {} is not on this keyboard",
    // "Global shortcuts need an X11 display". May be called from any thread; runs on the main thread.
    [[nodiscard]] std::expected<void, std::string> register_shortcut(const Shortcut& shortcut,
                                                                     ShortcutHandler handler);
    // Releases the grab. Error: "Shortcut {} is not registered".
    [[nodiscard]] std::expected<void, std::string> unregister_shortcut(const Shortcut& shortcut);
    [[nodiscard]] bool is_registered(const Shortcut& shortcut);

    // Lets go of the grabs of every chord on `key` ("Insert") and of any chord on it registered later,
    // so that another connection of this program can grab the key; the chords stay registered and
    // silent until `unpark_key`. Synced with the X server before it returns. Runs on the main thread
    // (waiting for it from elsewhere).
    void park_key(const std::string& key);
    // Grabs the parked chords on `key` again, those registered while it was parked included; synced
    // with the server before it returns. A chord another client took meanwhile stays silent (logged).
    void unpark_key(const std::string& key);
    // The Fn-key hook's name for unpark_key.
    void resume_key(const std::string& key) { unpark_key(key); }

    struct X11;  // the display connection and the root-window filter

  private:
    App* m_app = nullptr;
    MainThread m_main;
    std::unique_ptr<X11> m_x11;
};

[[nodiscard]] std::unique_ptr<Plugin> make_global_shortcut_plugin();

}  // namespace voxlane::framework::plugins
