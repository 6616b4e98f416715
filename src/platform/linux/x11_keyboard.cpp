// Simulated keys through XTest, Caps Lock through Xkb and Enter presses through XInput2 raw events,
// each on a connection of its own.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/keyboard.h"

namespace voxlane::platform {

namespace {

struct DisplayCloser {
    void operator()(Display* d) const {
        if (d) XCloseDisplay(d);
    }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

KeySym keysym_of(InjectedKey key) { return key == InjectedKey::Control ? XK_Control_L : XK_v; }

class XTestInjector final : public KeyInjector {
  public:
    explicit XTestInjector(DisplayPtr display) : m_display(std::move(display)) {}
    ~XTestInjector() override {
        // Whatever was pressed and not released goes up here, or the key would stay down for the
        // whole desktop after the injector is gone. The XSync that follows makes the server
        // process the releases before the connection closes.
        for (KeyCode code : m_held) XTestFakeKeyEvent(m_display.get(), code, False, CurrentTime);
        XSync(m_display.get(), False);
    }

    std::expected<void, std::string> key_down(InjectedKey key) override { return send(key, true); }
    std::expected<void, std::string> key_up(InjectedKey key) override { return send(key, false); }

    // Polls the real key state until no modifier key is down. The deadline is tested after a look
    // at the keys, so a bound of zero still gets one look.
    bool wait_modifiers_released(std::chrono::milliseconds bound) override {
        std::vector<KeyCode> modifiers;
        if (XModifierKeymap* map = XGetModifierMapping(m_display.get())) {
            // The map is eight rows of max_keypermod keycodes, one row per modifier, with 0 in
            // unused slots. The Lock row is skipped, so a held Caps Lock is not waited for.
            for (int mod = 0; mod < 8; ++mod) {
                if (mod == LockMapIndex) continue;
                for (int k = 0; k < map->max_keypermod; ++k)
                    if (KeyCode code = map->modifiermap[mod * map->max_keypermod + k]) modifiers.push_back(code);
            }
            XFreeModifiermap(map);
        }
        const auto until = std::chrono::steady_clock::now() + bound;
        for (;;) {
            char keys[32] = {};
            XQueryKeymap(m_display.get(), keys);
            bool held = false;
            // The 32 bytes hold one bit per keycode: keycode 37 is bit 5 of byte 4.
            for (KeyCode code : modifiers) held = held || (keys[code / 8] & (1 << (code % 8)));
            if (!held) return true;
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

  private:
    std::expected<void, std::string> send(InjectedKey key, bool down) {
        const KeySym sym = keysym_of(key);
        const KeyCode code = XKeysymToKeycode(m_display.get(), sym);
        if (code == 0) return std::unexpected(std::string("No key produces ") + XKeysymToString(sym));
        if (!XTestFakeKeyEvent(m_display.get(), code, down ? True : False, CurrentTime))
            return std::unexpected("The X server refused the key event");
        // Waits for the server to process the event, so a key is really down or up when the call
        // returns.
        XSync(m_display.get(), False);
        if (down)
            m_held.insert(code);
        else
            m_held.erase(code);
        return {};
    }

    DisplayPtr m_display;
    // Holds keycodes, not keys, so the destructor releases exactly what was pressed.
    std::set<KeyCode> m_held;
};

// Raw key events reach the root window of every client that asks, whoever has the focus or a grab,
// and selecting them changes nothing for the application in front.
class RawEnterObserver final : public KeyObserver {
  public:
    RawEnterObserver(DisplayPtr display, int opcode, std::function<void()> on_enter)
        : m_display(std::move(display)), m_opcode(opcode), m_stop(eventfd(0, EFD_CLOEXEC)),
          m_on_enter(std::move(on_enter)) {
        // Started last, because run() reads the other members at once. From here on only this
        // thread uses the display.
        m_thread = std::thread([this] { run(); });
    }
    // The counter is never read back, so a stop written before the thread reaches poll() still
    // ends it. The join must come before the descriptor and display close, and on_enter must not
    // destroy the observer, as the thread would then join itself.
    ~RawEnterObserver() override {
        const std::uint64_t one = 1;
        (void)!write(m_stop, &one, sizeof one);
        m_thread.join();
        close(m_stop);
    }

  private:
    void run() {
        Display* d = m_display.get();
        std::set<int> alts_down;  // keycodes of Alt keys held now: Alt+Enter is not a send
        pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {m_stop, POLLIN, 0}};
        for (;;) {
            // Xlib may already have read events into its own queue, where poll() cannot see them,
            // so the queue is emptied before each wait.
            while (XPending(d)) {
                XEvent event;
                XNextEvent(d, &event);
                XGenericEventCookie* cookie = &event.xcookie;
                // XGetEventData comes last because its success obliges us to call XFreeEventData;
                // the skipped events have nothing to free.
                if (cookie->type != GenericEvent || cookie->extension != m_opcode || !XGetEventData(d, cookie))
                    continue;
                const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
                const KeySym sym = XkbKeycodeToKeysym(d, KeyCode(raw->detail), 0, 0);
                const bool press = cookie->evtype == XI_RawKeyPress;
                if (sym == XK_Alt_L || sym == XK_Alt_R || sym == XK_Meta_L || sym == XK_Meta_R) {
                    // A set keeps the two Alt keys apart: with both down, releasing one still
                    // leaves Enter ignored.
                    press ? (void)alts_down.insert(raw->detail) : (void)alts_down.erase(raw->detail);
                } else if (press && (sym == XK_Return || sym == XK_KP_Enter) && alts_down.empty()) {
                    m_on_enter();
                }
                XFreeEventData(d, cookie);
            }
            // An interrupted wait just goes round again; other errors end the thread.
            if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents) return;
        }
    }

    DisplayPtr m_display;
    int m_opcode;
    int m_stop;
    std::function<void()> m_on_enter;
    std::thread m_thread;
};

class X11Keyboard final : public Keyboard {
  public:
    std::expected<std::unique_ptr<KeyInjector>, std::string> make_injector() override {
        DisplayPtr display(XOpenDisplay(nullptr));
        if (!display) return std::unexpected("Cannot open display");
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(display.get(), &event, &error, &major, &minor))
            return std::unexpected("XTEST extension is not available");
        return std::make_unique<XTestInjector>(std::move(display));
    }

    // False also means that the state could not be read. A failed open is tried again on the next
    // call.
    bool caps_lock_on() override {
        std::lock_guard lock(m_mutex);
        if (!m_state_display) m_state_display.reset(XOpenDisplay(nullptr));
        if (!m_state_display) return false;
        XkbStateRec state{};
        if (XkbGetState(m_state_display.get(), XkbUseCoreKbd, &state) != Success) return false;
        // Only the locked state counts: locked_mods 0x12 has the Lock bit (0x02) and gives true,
        // 0x10 gives false.
        return (state.locked_mods & LockMask) != 0;
    }

    std::expected<std::unique_ptr<KeyObserver>, std::string> observe_enter(
        std::function<void()> on_enter) override {
        DisplayPtr display(XOpenDisplay(nullptr));
        if (!display) return std::unexpected("Cannot open display");
        int opcode = 0, event = 0, error = 0;
        // The version this client asks for, which the server overwrites with the one it supports.
        int major = 2, minor = 0;
        if (!XQueryExtension(display.get(), "XInputExtension", &opcode, &event, &error) ||
            XIQueryVersion(display.get(), &major, &minor) != Success)
            return std::unexpected("XInput2 is not available");
        // One bit per event number: raw press is 13 and raw release 14, so both land in byte 1.
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
        // Master devices only, so a key press arrives once and not again as the slave keyboard's
        // copy.
        XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
        XISelectEvents(display.get(), DefaultRootWindow(display.get()), &mask, 1);
        // The selection is in force before the observer is returned; events arriving meanwhile
        // stay queued for run().
        XSync(display.get(), False);
        return std::make_unique<RawEnterObserver>(std::move(display), opcode, std::move(on_enter));
    }

  private:
    // Guards m_state_display, which callers of caps_lock_on() share; injectors and observers have
    // their own connections.
    std::mutex m_mutex;
    DisplayPtr m_state_display;
};

}  // namespace

std::shared_ptr<Keyboard> make_x11_keyboard() { return std::make_shared<X11Keyboard>(); }

}  // namespace voxlane::platform
