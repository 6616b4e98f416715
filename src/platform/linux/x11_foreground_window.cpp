// EWMH foreground window on its own xcb connection: xcb reports errors per request, so a window
// that vanished between the query and the hand-back costs an error reply, not the process (Xlib's
// error handler is process-wide and belongs to GDK).
#include <gdk/gdk.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/foreground_window.h"
#include "platform/linux/xcb_handles.h"

namespace voxlane::platform {

namespace {

class X11ForegroundWindow final : public ForegroundWindow {
  public:
    X11ForegroundWindow(xcb::Connection connection, xcb_window_t root)
        : m_connection(std::move(connection)), m_root(root) {
        m_active_atom = atom("_NET_ACTIVE_WINDOW");
        m_wm_check_atom = atom("_NET_SUPPORTING_WM_CHECK");
        m_net_wm_name_atom = atom("_NET_WM_NAME");
        m_net_wm_pid_atom = atom("_NET_WM_PID");
        m_utf8_string_atom = atom("UTF8_STRING");
    }

    std::optional<Handle> current() override {
        std::lock_guard lock(m_mutex);
        auto window = window_property(m_root, m_active_atom);
        if (!window || *window == XCB_WINDOW_NONE) return std::nullopt;
        return *window;
    }

    bool activate(Handle window) override {
        std::lock_guard lock(m_mutex);
        if (window == 0 || window > UINT32_MAX) return false;
        const auto target = static_cast<xcb_window_t>(window);
        flush_toolkit_requests();
        // A client message to a window that is gone is still delivered to the root without an error, so
        // ask first: a closed window must fail here, or the caller waits on it and pastes into whatever
        // happens to be in front.
        if (!exists(target)) return false;
        if (has_ewmh_window_manager()) {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = target;
            event.type = m_active_atom;
            // Source indication 2 (pager): the request stands for the user's own choice, so the window
            // manager does not treat it as focus stealing.
            event.data.data32[0] = 2;
            event.data.data32[1] = XCB_CURRENT_TIME;
            auto cookie = xcb_send_event_checked(
                m_connection.get(), 0, m_root,
                XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                reinterpret_cast<const char*>(&event));
            return xcb::Reply<xcb_generic_error_t>(xcb_request_check(m_connection.get(), cookie)) == nullptr;
        }
        // Without a window manager nobody arbitrates: raise the window and give it the input focus.
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        auto raise =
            xcb_configure_window_checked(m_connection.get(), target, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb::Reply<xcb_generic_error_t> raise_error(xcb_request_check(m_connection.get(), raise));
        auto focus =
            xcb_set_input_focus_checked(m_connection.get(), XCB_INPUT_FOCUS_PARENT, target, XCB_CURRENT_TIME);
        xcb::Reply<xcb_generic_error_t> focus_error(xcb_request_check(m_connection.get(), focus));
        return !raise_error && !focus_error;
    }

    std::optional<WindowDescription> describe(Handle window) override {
        std::lock_guard lock(m_mutex);
        if (window == 0 || window > UINT32_MAX) return std::nullopt;
        const auto target = static_cast<xcb_window_t>(window);
        xcb_connection_t* c = m_connection.get();
        // The geometry doubles as the existence check: a window gone since the query answers an error.
        xcb::Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, target), nullptr));
        if (!geometry) return std::nullopt;
        WindowDescription out;
        xcb::Reply<xcb_translate_coordinates_reply_t> centre(xcb_translate_coordinates_reply(
            c,
            xcb_translate_coordinates(c, target, m_root, static_cast<std::int16_t>(geometry->width / 2),
                                      static_cast<std::int16_t>(geometry->height / 2)),
            nullptr));
        if (centre) out.centre = framework::Point{centre->dst_x, centre->dst_y};

        if (auto name = text_property(target, m_net_wm_name_atom); name && !name->empty())
            out.title = std::move(name);
        else if (auto legacy = text_property(target, XCB_ATOM_WM_NAME); legacy && !legacy->empty())
            out.title = std::move(legacy);

        // WM_CLASS holds two NUL-terminated strings, instance then class.
        if (auto raw = raw_property(target, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING)) {
            const auto first_end = raw->value.find('\0');
            if (first_end != std::string::npos) {
                std::string cls = raw->value.substr(first_end + 1);
                if (auto end = cls.find('\0'); end != std::string::npos) cls.resize(end);
                if (!cls.empty()) out.wm_class = latin1_to_utf8(cls);
            }
        }

        // _NET_WM_PID is a process id on the client's machine; WM_CLIENT_MACHINE says which machine.
        if (is_local_client(target)) {
            if (auto raw = raw_property(target, m_net_wm_pid_atom, XCB_ATOM_CARDINAL);
                raw && raw->format == 32 && raw->value.size() >= 4) {
                std::uint32_t pid = 0;
                std::memcpy(&pid, raw->value.data(), sizeof pid);
                if (pid > 0 && pid <= INT32_MAX) {
                    out.pid = static_cast<std::int32_t>(pid);
                    out.executable = process_executable_name(*out.pid);
                }
            }
        }
        return out;
    }

  private:
    bool exists(xcb_window_t window) {
        xcb::Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            m_connection.get(), xcb_get_window_attributes(m_connection.get(), window), nullptr));
        return attributes != nullptr;
    }

    struct RawProperty {
        xcb_atom_t type = XCB_ATOM_NONE;
        std::uint8_t format = 0;
        std::string value;
    };

    // At most 64 KiB of a property; none when it is unset or the window is gone.
    std::optional<RawProperty> raw_property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
        if (property == XCB_ATOM_NONE) return std::nullopt;
        auto cookie = xcb_get_property(m_connection.get(), 0, window, property, type, 0, 16384);
        xcb::Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(m_connection.get(), cookie, nullptr));
        if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
        const auto length = xcb_get_property_value_length(reply.get());
        RawProperty out;
        out.type = reply->type;
        out.format = reply->format;
        out.value.assign(static_cast<const char*>(xcb_get_property_value(reply.get())),
                         static_cast<std::size_t>(length > 0 ? length : 0));
        return out;
    }

    // A text property as UTF-8: UTF8_STRING as it is, STRING (and the Latin-1 part of COMPOUND_TEXT,
    // which is all that clients put in titles in practice) converted from Latin-1.
    std::optional<std::string> text_property(xcb_window_t window, xcb_atom_t property) {
        auto raw = raw_property(window, property, XCB_GET_PROPERTY_TYPE_ANY);
        if (!raw || raw->format != 8) return std::nullopt;
        if (auto end = raw->value.find('\0'); end != std::string::npos) raw->value.resize(end);
        if (raw->type == m_utf8_string_atom) return std::move(raw->value);
        return latin1_to_utf8(raw->value);
    }

    static std::string latin1_to_utf8(std::string_view text) {
        std::string out;
        out.reserve(text.size());
        for (char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
            if (c < 0x80) {
                out.push_back(ch);
            } else {
                out.push_back(static_cast<char>(0xC0 | (c >> 6)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
        }
        return out;
    }

    // The client names the machine it runs on in WM_CLIENT_MACHINE; a short name and a fully qualified
    // one of the same host count as the same machine.
    bool is_local_client(xcb_window_t window) {
        auto machine = text_property(window, XCB_ATOM_WM_CLIENT_MACHINE);
        if (!machine || machine->empty()) return false;
        char host[HOST_NAME_MAX + 1] = {};
        if (gethostname(host, sizeof host - 1) != 0) return false;
        const std::string_view local(host);
        const std::string_view client(*machine);
        if (client == local) return true;
        auto short_name = [](std::string_view name) { return name.substr(0, name.find('.')); };
        return short_name(client) == short_name(local);
    }

    // GTK's own requests (mapping a window just shown, presenting one) wait in its connection's buffer
    // until the main loop idles. Sent first, they reach the window manager before the hand-back, so a
    // window that takes the foreground when mapped cannot take it again after the hand-back.
    // GDK may only be touched from the main thread; elsewhere nothing of ours is pending there.
    static void flush_toolkit_requests() {
        if (!g_main_context_is_owner(g_main_context_default())) return;
        if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
    }

    xcb_atom_t atom(std::string_view name) {
        auto cookie =
            xcb_intern_atom(m_connection.get(), 0, static_cast<std::uint16_t>(name.size()), name.data());
        xcb::Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_connection.get(), cookie, nullptr));
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    std::optional<xcb_window_t> window_property(xcb_window_t window, xcb_atom_t property) {
        if (property == XCB_ATOM_NONE) return std::nullopt;
        auto cookie = xcb_get_property(m_connection.get(), 0, window, property, XCB_ATOM_WINDOW, 0, 1);
        xcb::Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(m_connection.get(), cookie, nullptr));
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
            return std::nullopt;
        xcb_window_t value = 0;
        std::memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
        return value;
    }

    // A running EWMH window manager points the root's _NET_SUPPORTING_WM_CHECK at a child window that
    // points back at itself; a stale property left by a window manager that exited does not.
    bool has_ewmh_window_manager() {
        auto check = window_property(m_root, m_wm_check_atom);
        if (!check || *check == XCB_WINDOW_NONE) return false;
        auto self = window_property(*check, m_wm_check_atom);
        return self && *self == *check;
    }

    std::mutex m_mutex;
    xcb::Connection m_connection;
    xcb_window_t m_root;
    xcb_atom_t m_active_atom = XCB_ATOM_NONE;
    xcb_atom_t m_wm_check_atom = XCB_ATOM_NONE;
    xcb_atom_t m_net_wm_name_atom = XCB_ATOM_NONE;
    xcb_atom_t m_net_wm_pid_atom = XCB_ATOM_NONE;
    xcb_atom_t m_utf8_string_atom = XCB_ATOM_NONE;
};

}  // namespace

std::unique_ptr<ForegroundWindow> make_foreground_window() {
    int screen_number = 0;
    xcb::Connection connection(xcb_connect(nullptr, &screen_number));
    if (!connection || xcb_connection_has_error(connection.get())) return nullptr;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) return nullptr;
    const xcb_window_t root = it.data->root;
    return std::make_unique<X11ForegroundWindow>(std::move(connection), root);
}

}  // namespace voxlane::platform
