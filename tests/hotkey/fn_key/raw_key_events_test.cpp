// What the X server gives a client that selects XInput2 raw key events on the root window, checked with
// XTest key presses: the keyboard hook's modifier and Esc tracking rests on these facts.
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xproto.h>
// Xlib after GoogleTest: it defines the macro Bool.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// Key presses through XTest, one press or release each (xdotool adds releases of its own for
// modifier keys).
class FakeKeyboard {
  public:
    FakeKeyboard() : m_display(XOpenDisplay(nullptr), XCloseDisplay) {}
    [[nodiscard]] bool ready() const { return m_display != nullptr; }
    xcb_keycode_t keycode_of(unsigned long keysym) { return XKeysymToKeycode(m_display.get(), keysym); }
    void send(xcb_keycode_t keycode, bool down) {
        XTestFakeKeyEvent(m_display.get(), keycode, down ? True : False, CurrentTime);
        XSync(m_display.get(), False);
    }
    void tap(xcb_keycode_t keycode) {
        send(keycode, true);
        send(keycode, false);
    }

  private:
    std::unique_ptr<Display, int (*)(Display*)> m_display;
};

// One X client that selects raw key presses and releases on the root window for `devices`.
class RawKeyListener {
  public:
    RawKeyListener(xcb_input_device_id_t devices, bool slave_copies_only)
        : m_connection(xcb_connect(nullptr, nullptr)), m_slave_copies_only(slave_copies_only) {
        if (xcb_connection_has_error(m_connection)) return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const auto* xi = xcb_get_extension_data(m_connection, &xcb_input_id);
        if (xi == nullptr || !xi->present) return;
        m_xi_opcode = xi->major_opcode;
        // Raw events reach every selecting client regardless of grabs only from XI 2.1 on.
        std::unique_ptr<xcb_input_xi_query_version_reply_t, FreeDeleter> version(
            xcb_input_xi_query_version_reply(m_connection, xcb_input_xi_query_version(m_connection, 2, 2),
                                             nullptr));
        if (!version) return;
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t bits;
        } mask{{devices, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
        auto cookie = xcb_input_xi_select_events_checked(m_connection, m_root, 1, &mask.head);
        std::unique_ptr<xcb_generic_error_t, FreeDeleter> error(xcb_request_check(m_connection, cookie));
        m_ready = !error;
    }
    ~RawKeyListener() { xcb_disconnect(m_connection); }

    [[nodiscard]] bool ready() const { return m_ready; }

    // A passive grab of `keycode` on this client, as the keyboard hook grabs its trigger.
    [[nodiscard]] bool grab(xcb_keycode_t keycode) {
        auto cookie = xcb_grab_key_checked(m_connection, 0, m_root, XCB_MOD_MASK_ANY, keycode,
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        std::unique_ptr<xcb_generic_error_t, FreeDeleter> error(xcb_request_check(m_connection, cookie));
        return !error;
    }

    struct Counts {
        std::map<xcb_keycode_t, int> raw_presses, raw_releases, core_presses;
    };

    // Reads events until the raw release of `sentinel`; false when it does not come within 10 s.
    bool collect_until_release_of(xcb_keycode_t sentinel, Counts& counts) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            std::unique_ptr<xcb_generic_event_t, FreeDeleter> event(xcb_poll_for_event(m_connection));
            if (!event) {
                if (xcb_connection_has_error(m_connection)) return false;
                std::this_thread::yield();
                continue;
            }
            const auto type = event->response_type & 0x7f;
            if (type == XCB_KEY_PRESS) {
                counts.core_presses[reinterpret_cast<xcb_key_press_event_t*>(event.get())->detail]++;
                continue;
            }
            if (type != XCB_GE_GENERIC) continue;
            auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(event.get());
            if (ge->extension != m_xi_opcode) continue;
            auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(event.get());
            // A master's copy names the slave that produced the key as its source.
            if (m_slave_copies_only && raw->deviceid != raw->sourceid) continue;
            const auto keycode = static_cast<xcb_keycode_t>(raw->detail);
            if (ge->event_type == XCB_INPUT_RAW_KEY_PRESS) counts.raw_presses[keycode]++;
            if (ge->event_type == XCB_INPUT_RAW_KEY_RELEASE) {
                counts.raw_releases[keycode]++;
                if (keycode == sentinel) return true;
            }
        }
        return false;
    }

  private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    std::uint8_t m_xi_opcode = 0;
    bool m_slave_copies_only;
    bool m_ready = false;
};

}  // namespace

// The master keyboard's copy of a key never reaches the client whose grab of the trigger is active (the
// server leaves it to the grab, and a core grab asks for no raw events); the slave's copy does. So the
// hook selects all devices and keeps the slaves' copies: each key once, held trigger or not.
TEST(RawKeyEvents, SlaveCopiesGiveEachKeyOnceAlsoDuringTheOwnTriggerGrab) {
    FakeKeyboard keyboard;
    ASSERT_TRUE(keyboard.ready());
    const xcb_keycode_t sentinel = keyboard.keycode_of(XK_F7), insert = keyboard.keycode_of(XK_Insert);
    const std::pair<const char*, xcb_keycode_t> keys[] = {{"Shift_L", keyboard.keycode_of(XK_Shift_L)},
                                                          {"Alt_L", keyboard.keycode_of(XK_Alt_L)},
                                                          {"Escape", keyboard.keycode_of(XK_Escape)}};
    ASSERT_NE(sentinel, 0);
    ASSERT_NE(insert, 0);

    struct Case {
        const char* name;
        xcb_input_device_id_t devices;
        bool slave_copies_only;
        int copies, copies_while_grabbed;
    } cases[] = {
        {"master devices", XCB_INPUT_DEVICE_ALL_MASTER, false, 1, 0},
        {"all devices", XCB_INPUT_DEVICE_ALL, false, 2, 1},
        {"all devices, slave copies", XCB_INPUT_DEVICE_ALL, true, 1, 1},
    };
    for (const auto& c : cases) {
        for (bool grabbed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (grabbed ? ", trigger grabbed and held" : ""));
            RawKeyListener listener(c.devices, c.slave_copies_only);
            ASSERT_TRUE(listener.ready());
            if (grabbed) {
                ASSERT_TRUE(listener.grab(insert));
                keyboard.send(insert, true);
            }
            for (const auto& [name, keycode] : keys) keyboard.tap(keycode);
            if (grabbed) keyboard.send(insert, false);
            keyboard.tap(sentinel);
            RawKeyListener::Counts counts;
            ASSERT_TRUE(listener.collect_until_release_of(sentinel, counts));
            const int expected = grabbed ? c.copies_while_grabbed : c.copies;
            for (const auto& [name, keycode] : keys) {
                SCOPED_TRACE(name);
                EXPECT_EQ(counts.raw_presses[keycode], expected);
                EXPECT_EQ(counts.raw_releases[keycode], expected);
            }
            if (grabbed) {
                // While the grab is active the whole keyboard goes to the grabbing client as core events.
                EXPECT_EQ(counts.core_presses[insert], 1);
                EXPECT_EQ(counts.core_presses[keys[0].second], 1);
            }
        }
    }
}
