// The Fn-key mode's keyboard on X11, on a connection and thread of its own:
// - a passive grab of the trigger (AnyModifier, no owner events, asynchronous) swallows it and its
//   repeats; while it is held the server hands the grabbing client the whole keyboard;
// - XInput2 raw presses and releases on the root window report Shift, Alt and Esc to every selecting
//   client, without taking them from the focused application. The copy of the master keyboard is
//   never delivered to the client that grabbed it (the server leaves it to the grab, and a core grab
//   asks for no raw events), so while the trigger is held only the slave keyboards' copies arrive:
//   selected for all devices, the slaves' copies (device and source the same) give each key once.
// Requests are checked one by one on xcb: an Xlib display would report BadAccess only to the process's
// error handler, which GDK owns.
#include <X11/keysym.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>
// xkb.h names a structure field `explicit`.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "framework/log.h"
#include "platform/keyboard_capture.h"
#include "platform/linux/xcb_handles.h"

namespace voxlane::platform {

namespace {

constexpr auto k_install_wait = std::chrono::seconds(1);

std::string x_error_text(const xcb_generic_error_t& error) {
    switch (error.error_code) {
        case XCB_ACCESS:
            return "BadAccess: another client holds the key";
        case XCB_VALUE:
            return "BadValue: the server refused a key or device number";
        case XCB_WINDOW:
            return "BadWindow: the root window is gone";
        case XCB_REQUEST:
            return "BadRequest: the server does not know the request";
        default:
            return "X error " + std::to_string(error.error_code);
    }
}

// Which keycode means what, from the server's keyboard mapping.
struct KeyRoles {
    std::vector<xcb_keycode_t> triggers;
    std::array<std::optional<CapturedKey>, 256> roles{};
};

class X11KeyboardCapture final : public KeyboardCapture {
  public:
    ~X11KeyboardCapture() override { stop(); }

    std::expected<void, std::string> start(KeyHandler handler) override {
        if (m_thread.joinable()) return std::unexpected("Keyboard capture is already running");
        m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_wake < 0) return std::unexpected(std::string("eventfd failed: ") + std::strerror(errno));
        m_handler = std::move(handler);
        std::promise<std::expected<void, std::string>> installed;
        auto result = installed.get_future();
        m_thread = std::thread([this, installed = std::move(installed)]() mutable {
            pthread_setname_np(pthread_self(), "voxlane-fn-hook");
            run(installed);
        });
        std::expected<void, std::string> outcome =
            result.wait_for(k_install_wait) == std::future_status::ready
                ? result.get()
                : std::unexpected(std::string("the X server did not answer in time"));
        if (!outcome) stop();
        return outcome;
    }

    void stop() override {
        if (!m_thread.joinable()) return;
        const std::uint64_t one = 1;
        // The eventfd counter cannot overflow from one write; a failed write leaves nothing to wake.
        [[maybe_unused]] auto written = write(m_wake, &one, sizeof one);
        m_thread.join();
        close(m_wake);
        m_wake = -1;
        m_handler = nullptr;
    }

  private:
    void run(std::promise<std::expected<void, std::string>>& installed) {
        bool reported = false;
        try {
            auto ready = install();
            reported = true;
            installed.set_value(ready ? std::expected<void, std::string>{} : std::unexpected(ready.error()));
            if (ready) loop();
        } catch (const std::exception& e) {
            log::module("platform")->error("[KeyboardCapture] capture thread failed: {}", e.what());
            if (!reported) installed.set_value(std::unexpected(std::string(e.what())));
        }
        if (m_connection) {
            // Checked, so that the server has let the key go before the stop returns: another
            // connection (the dictation hotkey's) may grab it right after, and the server does not
            // order requests across connections.
            for (auto keycode : m_keys.triggers)
                xcb::Reply<xcb_generic_error_t>(xcb_request_check(
                    m_connection.get(),
                    xcb_ungrab_key_checked(m_connection.get(), keycode, m_root, XCB_MOD_MASK_ANY)));
            m_connection.reset();
        }
    }

    std::expected<void, std::string> install() {
        m_connection.reset(xcb_connect(nullptr, nullptr));
        if (xcb_connection_has_error(m_connection.get())) {
            m_connection.reset();
            return std::unexpected("cannot open the X display");
        }
        auto* c = m_connection.get();
        m_root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

        const auto* xi = xcb_get_extension_data(c, &xcb_input_id);
        if (xi == nullptr || !xi->present) return std::unexpected("the X server has no XInput extension");
        m_xi_opcode = xi->major_opcode;
        xcb::Reply<xcb_input_xi_query_version_reply_t> version(
            xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
        if (!version || (version->major_version == 2 && version->minor_version < 1))
            return std::unexpected("the X server has no XInput 2.1");

        setup_xkb();
        if (auto grabbed = read_mapping_and_grab(); !grabbed) return grabbed;

        struct {
            xcb_input_event_mask_t head;
            std::uint32_t bits;
        } mask{{XCB_INPUT_DEVICE_ALL, 1},
               XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
        xcb::Reply<xcb_generic_error_t> error(
            xcb_request_check(c, xcb_input_xi_select_events_checked(c, m_root, 1, &mask.head)));
        if (error) return std::unexpected(x_error_text(*error));
        return {};
    }

    // Detectable auto-repeat for this connection: a held trigger then repeats as presses only. Without
    // it every repeat is a release and a press, which would read as taps. Also asks to hear of
    // keyboard changes (a client that uses XKB no longer gets the core notice of a new keyboard).
    void setup_xkb() {
        auto* c = m_connection.get();
        const auto* xkb = xcb_get_extension_data(c, &xcb_xkb_id);
        if (xkb == nullptr || !xkb->present) return;
        xcb::Reply<xcb_xkb_use_extension_reply_t> use(
            xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr));
        if (!use || !use->supported) return;
        m_xkb_first_event = xkb->first_event;
        xcb::Reply<xcb_xkb_per_client_flags_reply_t> flags(xcb_xkb_per_client_flags_reply(
            c,
            xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD,
                                     XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                     XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
            nullptr));
        m_detectable_repeat = flags && (flags->value & XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT);
        if (!m_detectable_repeat)
            log::module("platform")
                ->warn("[KeyboardCapture] no detectable auto-repeat; pairing repeats by their time");
        const std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
        const std::uint16_t parts = XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP;
        xcb_xkb_select_events(c, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, parts, parts, nullptr);
    }

    [[nodiscard]] KeyRoles read_roles() const {
        auto* c = m_connection.get();
        KeyRoles keys;
        const auto* setup = xcb_get_setup(c);
        const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
        xcb::Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
            c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr));
        if (mapping) {
            const auto* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
            const int per = mapping->keysyms_per_keycode;
            for (int i = 0; i < count; ++i) {
                const auto keycode = static_cast<xcb_keycode_t>(first + i);
                for (int col = 0; col < per; ++col) {
                    switch (syms[i * per + col]) {
                        // Only the main block's Insert: keypad Insert is keypad 0 with Num Lock on.
                        case XK_Insert:
                            if (col < 2 && !keys.roles[keycode]) {
                                keys.roles[keycode] = CapturedKey::Trigger;
                                keys.triggers.push_back(keycode);
                            }
                            break;
                        case XK_Shift_L:
                        case XK_Shift_R:
                            keys.roles[keycode] = keys.roles[keycode].value_or(CapturedKey::Shift);
                            break;
                        case XK_Alt_L:
                        case XK_Alt_R:
                            keys.roles[keycode] = keys.roles[keycode].value_or(CapturedKey::Alt);
                            break;
                        case XK_Escape:
                            keys.roles[keycode] = keys.roles[keycode].value_or(CapturedKey::Escape);
                            break;
                        default:
                            break;
                    }
                }
            }
        }
        // The right Alt key counts as Alt also where the layout makes it AltGr (ISO_Level3_Shift): the
        // key is found by its XKB name, whatever it produces.
        if (m_xkb_first_event != 0) {
            xcb::Reply<xcb_xkb_get_names_reply_t> names(xcb_xkb_get_names_reply(
                c, xcb_xkb_get_names(c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_NAME_DETAIL_KEY_NAMES), nullptr));
            if (names) {
                xcb_xkb_get_names_value_list_t list{};
                xcb_xkb_get_names_value_list_unpack(xcb_xkb_get_names_value_list(names.get()), names->nTypes,
                                                    names->indicators, names->virtualMods, names->groupNames,
                                                    names->nKeys, names->nKeyAliases, names->nRadioGroups,
                                                    names->which, &list);
                for (int i = 0; list.keyNames != nullptr && i < names->nKeys; ++i) {
                    const auto keycode = static_cast<xcb_keycode_t>(names->firstKey + i);
                    if (std::memcmp(list.keyNames[i].name, "RALT", 4) == 0 && !keys.roles[keycode])
                        keys.roles[keycode] = CapturedKey::Alt;
                }
            }
        }
        return keys;
    }

    std::expected<void, std::string> read_mapping_and_grab() {
        auto* c = m_connection.get();
        for (auto keycode : m_keys.triggers) xcb_ungrab_key(c, keycode, m_root, XCB_MOD_MASK_ANY);
        m_keys = read_roles();
        if (m_keys.triggers.empty()) return std::unexpected("the Insert key is not on this keyboard");
        for (auto keycode : m_keys.triggers) {
            xcb::Reply<xcb_generic_error_t> error(
                xcb_request_check(c, xcb_grab_key_checked(c, 0, m_root, XCB_MOD_MASK_ANY, keycode,
                                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
            if (error) return std::unexpected(x_error_text(*error));
        }
        return {};
    }

    void loop() {
        auto* c = m_connection.get();
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {m_wake, POLLIN, 0}};
        while (true) {
            while (xcb::Reply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) handle(std::move(event));
            if (xcb_connection_has_error(c)) {
                log::module("platform")->error("[KeyboardCapture] the X connection was lost");
                return;
            }
            xcb_flush(c);
            if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents != 0) return;
        }
    }

    void handle(xcb::Reply<xcb_generic_event_t> event) {
        const auto type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
            // While the trigger is held every key arrives here as a core event: only the trigger counts,
            // the others are followed through their raw events.
            if (m_keys.roles[key->detail] != CapturedKey::Trigger) return;
            if (type == XCB_KEY_RELEASE && !m_detectable_repeat) {
                // A repeat is a release and a press of the same key at the same server time.
                xcb::Reply<xcb_generic_event_t> next{xcb_poll_for_event(m_connection.get())};
                if (next && (next->response_type & 0x7f) == XCB_KEY_PRESS) {
                    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(next.get());
                    if (press->detail == key->detail && press->time == key->time) {
                        m_handler(CapturedKey::Trigger, true);
                        return;
                    }
                }
                m_handler(CapturedKey::Trigger, false);
                if (next) handle(std::move(next));
                return;
            }
            m_handler(CapturedKey::Trigger, type == XCB_KEY_PRESS);
            return;
        }
        if (type == XCB_GE_GENERIC) {
            const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
            if (ge->extension != m_xi_opcode) return;
            if (ge->event_type != XCB_INPUT_RAW_KEY_PRESS && ge->event_type != XCB_INPUT_RAW_KEY_RELEASE)
                return;
            const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event.get());
            // The master's copy of a slave's key (see the top of this file).
            if (raw->deviceid != raw->sourceid || raw->detail > 255) return;
            const auto role = m_keys.roles[raw->detail];
            // The trigger is followed through its grab only.
            if (!role || *role == CapturedKey::Trigger) return;
            m_handler(*role, ge->event_type == XCB_INPUT_RAW_KEY_PRESS);
            return;
        }
        const bool core_mapping =
            type == XCB_MAPPING_NOTIFY &&
            reinterpret_cast<const xcb_mapping_notify_event_t*>(event.get())->request == XCB_MAPPING_KEYBOARD;
        const bool xkb_change = m_xkb_first_event != 0 && type == m_xkb_first_event;
        if (core_mapping || xkb_change) {
            // Keys may have moved: the grab follows the trigger to its new keycode.
            if (auto grabbed = read_mapping_and_grab(); !grabbed)
                log::module("platform")
                    ->error("[KeyboardCapture] the trigger could not be grabbed after a keyboard change: {}",
                            grabbed.error());
        }
    }

    std::thread m_thread;
    int m_wake = -1;
    KeyHandler m_handler;
    // Touched by the capture thread only.
    xcb::Connection m_connection;
    xcb_window_t m_root = 0;
    std::uint8_t m_xi_opcode = 0;
    std::uint8_t m_xkb_first_event = 0;
    bool m_detectable_repeat = false;
    KeyRoles m_keys;
};

}  // namespace

std::unique_ptr<KeyboardCapture> make_keyboard_capture() { return std::make_unique<X11KeyboardCapture>(); }

}  // namespace voxlane::platform
