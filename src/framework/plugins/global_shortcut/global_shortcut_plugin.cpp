/*
 * Grabs key chords on the X root window and calls a handler on press and release. A registered
 * shortcut becomes a keycode and modifier mask kept in X11::grabs; key events reach X11::filter,
 * and on_key finds the matching grab and runs its handler. Parking a key releases its grabs but
 * keeps the shortcuts registered until unpark_key grabs them again. Page commands parse shortcut
 * texts and use the same methods, with a handler that emits an event to the calling window.
 */
#include "framework/plugins/global_shortcut/global_shortcut_plugin.h"

// GDK before Xlib: Xlib's macros (Bool, Status) would clash with later headers.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <array>
#include <set>
#include <vector>

#include "framework/log.h"

namespace voxlane::framework::plugins {

namespace {

}  // namespace

// The plugin has no such object without an X11 display, so its methods test m_x11 first. GDK keeps
// the object's address as the filter's data, so it lives on the heap and must not be copied or
// moved.
struct GlobalShortcutPlugin::X11 {
    struct Grab {
        Shortcut shortcut;
        KeyCode keycode = 0;
        unsigned mask = 0;
        ShortcutHandler handler;
        // True from a delivered press until its release or until the key is parked; on_key uses it
        // to drop repeats and to match releases.
        bool pressed = false;
        bool parked = false;  // registered, but its key is lent to another grab of ours
    };

    GdkDisplay* gdk_display = nullptr;
    Display* display = nullptr;
    GdkWindow* root = nullptr;
    // Which ModN bit carries Alt, Super and Num Lock depends on the server's modifier map; these are
    // the usual ones, replaced by what the map says at start.
    unsigned num_lock = Mod2Mask;
    unsigned alt = Mod1Mask;
    unsigned super = Mod4Mask;
    std::map<Shortcut, Grab> grabs;
    // Kept apart from the grabs so that a shortcut registered while its key is parked can start
    // out parked.
    std::set<std::string> parked_keys;

    // The modifier bits compared on a press, without the lock bits. With the usual values this is
    // 1|4|8|64 = 77, so Ctrl+Alt with Num Lock on, state 28, gives 28 & 77 = 12, the stored mask.
    [[nodiscard]] unsigned chord_mask() const { return ShiftMask | ControlMask | alt | super; }
    [[nodiscard]] unsigned x_modifiers(std::uint8_t modifiers) const {
        unsigned mask = 0;
        if (modifiers & k_modifier_alt) mask |= alt;
        if (modifiers & k_modifier_control) mask |= ControlMask;
        if (modifiers & k_modifier_shift) mask |= ShiftMask;
        if (modifiers & k_modifier_super) mask |= super;
        return mask;
    }

    // Grabs the chord with its lock variants; the X error code, 0 when the server granted it.
    int grab(KeyCode keycode, unsigned mask) {
        // A refused grab is an X error, which without the trap would reach the default error
        // handler and end the program. One code covers the four requests, so some variants may be
        // held even when it is not 0.
        gdk_x11_display_error_trap_push(gdk_display);
        for (unsigned m : lock_variants(mask))
            XGrabKey(display, keycode, m, GDK_WINDOW_XID(root), False, GrabModeAsync, GrabModeAsync);
        return gdk_x11_display_error_trap_pop(gdk_display);
    }
    void ungrab(KeyCode keycode, unsigned mask) {
        gdk_x11_display_error_trap_push(gdk_display);
        for (unsigned m : lock_variants(mask)) XUngrabKey(display, keycode, m, GDK_WINDOW_XID(root));
        gdk_x11_display_error_trap_pop_ignored(gdk_display);
    }

    // The grab must also hold with Caps Lock and Num Lock on, which X reports as extra modifier bits.
    [[nodiscard]] std::array<unsigned, 4> lock_variants(unsigned mask) const {
        // For Ctrl+Alt, mask 12, with Num Lock at 16 this gives 12, 14, 28 and 30.
        return {mask, mask | LockMask, mask | num_lock, mask | LockMask | num_lock};
    }

    ~X11() {
        if (root == nullptr) return;
        // Removed first, so that GDK cannot call the filter with a pointer to a dead object.
        gdk_window_remove_filter(root, &X11::filter, this);
        for (auto& [_, grab] : grabs)
            for (unsigned m : lock_variants(grab.mask))
                XUngrabKey(display, grab.keycode, m, GDK_WINDOW_XID(root));
        XFlush(display);
    }

    static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data) {
        auto* self = static_cast<X11*>(data);
        auto* event = static_cast<XEvent*>(native);
        if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
        // GDK calls this from C code, which a C++ exception must not unwind through.
        try {
            return self->on_key(event->xkey) ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
        } catch (const std::exception& e) {
            log::module("global_shortcut")->error("[GlobalShortcut] handler failed: {}", e.what());
            return GDK_FILTER_REMOVE;
        }
    }

    // Returns true when the event belongs to one of our chords and GDK should drop it. A press
    // must match the modifiers exactly, so pressing Ctrl+Shift+F9 does not fire a shortcut on
    // Ctrl+F9.
    bool on_key(const XKeyEvent& key) {
        const bool press = key.type == KeyPress;
        Grab* hit = nullptr;
        for (auto& [_, grab] : grabs) {
            if (grab.keycode != key.keycode) continue;
            // A release belongs to the chord that was pressed, whatever modifiers were let go first.
            if (press ? (key.state & chord_mask()) == grab.mask : grab.pressed) {
                hit = &grab;
                break;
            }
        }
        if (hit == nullptr) return false;
        // Auto-repeat of a held key arrives as more presses (detectable auto-repeat): one press counts.
        if (hit->pressed == press) return true;
        hit->pressed = press;
        // Copies: the handler may register or unregister chords, which invalidates `hit`.
        auto handler = hit->handler;
        auto shortcut = hit->shortcut;
        if (handler) handler(shortcut, press ? ShortcutState::Pressed : ShortcutState::Released);
        return true;
    }
};

GlobalShortcutPlugin::GlobalShortcutPlugin() = default;
GlobalShortcutPlugin::~GlobalShortcutPlugin() = default;

void GlobalShortcutPlugin::initialize(App& app) {
    m_app = &app;
    m_main.remember();
    GdkDisplay* gdk_display = gdk_display_get_default();
    if (gdk_display == nullptr || !GDK_IS_X11_DISPLAY(gdk_display)) {
        log::module("global_shortcut")
            ->warn("[GlobalShortcut] no X11 display; global shortcuts are unavailable");
        return;
    }
    auto x11 = std::make_unique<X11>();
    x11->gdk_display = gdk_display;
    x11->display = GDK_DISPLAY_XDISPLAY(gdk_display);
    x11->root = gdk_get_default_root_window();
    // A result of 0 means the keysym is bound to no modifier, and the usual bit stays. The bits
    // must be settled before the first registration, because each grab stores the mask computed
    // from them.
    if (unsigned num = XkbKeysymToModifiers(x11->display, XK_Num_Lock); num != 0) x11->num_lock = num;
    if (unsigned alt = XkbKeysymToModifiers(x11->display, XK_Alt_L); alt != 0) x11->alt = alt;
    if (unsigned super = XkbKeysymToModifiers(x11->display, XK_Super_L); super != 0) x11->super = super;
    Bool supported = False;
    // Without this, X reports a held key as alternating releases and presses, and each pair would
    // reach the handler as new.
    XkbSetDetectableAutoRepeat(x11->display, True, &supported);
    if (!supported)
        log::module("global_shortcut")
            ->warn("[GlobalShortcut] the X server cannot report held keys without repeats");
    gdk_window_add_filter(x11->root, &X11::filter, x11.get());
    m_x11 = std::move(x11);
}

std::expected<void, std::string> GlobalShortcutPlugin::register_shortcut(const Shortcut& shortcut,
                                                                         ShortcutHandler handler) {
    auto run = [&]() -> std::expected<void, std::string> {
        const auto text = to_string(shortcut);
        if (!m_x11) return std::unexpected("Global shortcuts need an X11 display");
        auto& x = *m_x11;
        if (x.grabs.contains(shortcut)) return std::unexpected("Shortcut " + text + " is already registered");
        // Two lookups, from key name to keysym to keycode; 0 from either means the key cannot be
        // grabbed.
        unsigned long keysym = keysym_for_code(shortcut.key);
        KeyCode keycode = keysym == 0 ? 0 : XKeysymToKeycode(x.display, keysym);
        if (keycode == 0) return std::unexpected("Key " + shortcut.key + " is not on this keyboard");
        const unsigned mask = x.x_modifiers(shortcut.modifiers);
        // The shortcut is accepted without asking the server, so a clash with another program
        // shows up only as a warning in unpark_key.
        if (x.parked_keys.contains(shortcut.key)) {
            x.grabs.emplace(shortcut, X11::Grab{shortcut, keycode, mask, std::move(handler), false, true});
            return {};
        }
        // Another client holding the chord makes the grab fail with BadAccess, reported asynchronously:
        // the trap's pop waits for the server's answer.
        int error = x.grab(keycode, mask);
        if (error != 0) {
            // Some of the four variants may have been granted; a failed registration must not keep
            // them.
            x.ungrab(keycode, mask);
            if (error == BadAccess)
                return std::unexpected("Shortcut " + text + " is already taken by another application");
            return std::unexpected("Shortcut " + text + " could not be grabbed (X error " +
                                   std::to_string(error) + ")");
        }
        x.grabs.emplace(shortcut, X11::Grab{shortcut, keycode, mask, std::move(handler), false});
        return {};
    };
    return m_app ? m_main.call(*m_app, run) : run();
}

std::expected<void, std::string> GlobalShortcutPlugin::unregister_shortcut(const Shortcut& shortcut) {
    auto run = [&]() -> std::expected<void, std::string> {
        if (!m_x11 || !m_x11->grabs.contains(shortcut))
            return std::unexpected("Shortcut " + to_string(shortcut) + " is not registered");
        auto& x = *m_x11;
        auto node = x.grabs.extract(shortcut);
        // A parked entry holds no grab, and ungrabbing would release whichever grab this client
        // now has on the same chord.
        if (!node.mapped().parked) x.ungrab(node.mapped().keycode, node.mapped().mask);
        return {};
    };
    return m_app ? m_main.call(*m_app, run) : run();
}

bool GlobalShortcutPlugin::is_registered(const Shortcut& shortcut) {
    auto run = [&] { return m_x11 && m_x11->grabs.contains(shortcut); };
    return m_app ? m_main.call(*m_app, run) : run();
}

void GlobalShortcutPlugin::park_key(const std::string& key) {
    auto run = [&] {
        if (!m_x11) return;
        auto& x = *m_x11;
        // A set, not a count: parking a key twice is undone by one unpark_key.
        x.parked_keys.insert(key);
        for (auto& [_, grab] : x.grabs) {
            if (grab.shortcut.key != key || grab.parked) continue;
            x.ungrab(grab.keycode, grab.mask);
            grab.parked = true;
            // The release may never arrive once the grab is gone; a flag left true would make the
            // next press look like a repeat and be dropped.
            grab.pressed = false;
        }
        // Waits until the server has handled the ungrabs, so the key is free when this returns.
        XSync(x.display, False);
    };
    m_app ? m_main.call(*m_app, run) : run();
}

void GlobalShortcutPlugin::unpark_key(const std::string& key) {
    auto run = [&] {
        if (!m_x11) return;
        auto& x = *m_x11;
        x.parked_keys.erase(key);
        for (auto& [_, grab] : x.grabs) {
            if (grab.shortcut.key != key || !grab.parked) continue;
            grab.parked = false;
            if (int error = x.grab(grab.keycode, grab.mask); error != 0) {
                x.ungrab(grab.keycode, grab.mask);
                log::module("global_shortcut")
                    ->warn("[GlobalShortcut] {} could not be grabbed again (X error {})",
                           to_string(grab.shortcut), error);
            }
        }
        XSync(x.display, False);
    };
    m_app ? m_main.call(*m_app, run) : run();
}

// Page commands. `register` takes {shortcuts: [text] | shortcut: text, channel?: event name}; each press
// and release is emitted to the calling window on `channel` as {shortcut, state: "Pressed"|"Released"}.
bool GlobalShortcutPlugin::handle(App& app, const Invocation& call, const Reply& reply) {
    // Gathers "shortcuts" before "shortcut", each a string or an array, and skips values that are
    // not strings.
    auto texts = [&]() -> std::vector<std::string> {
        std::vector<std::string> out;
        for (const char* key : {"shortcuts", "shortcut"}) {
            if (!call.args.contains(key)) continue;
            const auto& v = call.args[key];
            if (v.is_string()) out.push_back(v.get<std::string>());
            if (v.is_array())
                for (const auto& s : v)
                    if (s.is_string()) out.push_back(s.get<std::string>());
        }
        return out;
    };
    // Parses the whole list before anything is registered, so one bad text rejects the command
    // with no shortcut changed. The original text is kept for the event's payload.
    auto parse_all = [&]() -> std::expected<std::vector<std::pair<std::string, Shortcut>>, std::string> {
        std::vector<std::pair<std::string, Shortcut>> out;
        auto list = texts();
        if (list.empty()) return std::unexpected("No shortcut given");
        for (auto& t : list) {
            auto parsed = parse_accelerator(t);
            if (!parsed) return std::unexpected(parsed.error());
            out.emplace_back(t, *parsed);
        }
        return out;
    };

    if (call.command == "register") {
        auto all = parse_all();
        if (!all) return reply.err(all.error()), true;
        std::string channel = call.args.value("channel", std::string());
        if (!channel.empty() && !App::is_valid_event_name(channel))
            return reply.err("Invalid channel name"), true;
        for (auto& [text, shortcut] : *all) {
            // Runs after this call has returned, so window, channel and text are copied; app is
            // held by reference and must outlive the registration. An empty channel registers the
            // shortcut without events.
            ShortcutHandler handler = [&app, window = call.window, channel, text](const Shortcut&,
                                                                                  ShortcutState s) {
                if (channel.empty()) return;
                app.emit_to(window, channel,
                            Json{{"shortcut", text},
                                 {"state", s == ShortcutState::Pressed ? "Pressed" : "Released"}});
            };
            if (auto r = register_shortcut(shortcut, std::move(handler)); !r)
                return reply.err(r.error()), true;
        }
        reply.ok(nullptr);
        return true;
    }
    if (call.command == "unregister") {
        auto all = parse_all();
        if (!all) return reply.err(all.error()), true;
        for (auto& [text, shortcut] : *all)
            if (auto r = unregister_shortcut(shortcut); !r) return reply.err(r.error()), true;
        reply.ok(nullptr);
        return true;
    }
    if (call.command == "is_registered") {
        auto all = parse_all();
        if (!all) return reply.err(all.error()), true;
        // Asks about the first shortcut alone; there is one, as parse_all rejects an empty list.
        reply.ok(is_registered(all->front().second));
        return true;
    }
    return false;
}

std::unique_ptr<Plugin> make_global_shortcut_plugin() { return std::make_unique<GlobalShortcutPlugin>(); }

}  // namespace voxlane::framework::plugins
