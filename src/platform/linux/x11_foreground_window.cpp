// EWMH foreground window on its own xcb connection: xcb reports errors per request, so a window
// that vanished between the query and the hand-back costs an error reply, not the process (Xlib's
// error handler is process-wide and belongs to GDK).
#include <gdk/gdk.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/foreground_window.h"

namespace voxlane::platform {

namespace {

struct ConnectionDeleter {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

class X11ForegroundWindow final : public ForegroundWindow {
  public:
    X11ForegroundWindow(std::unique_ptr<xcb_connection_t, ConnectionDeleter> connection, xcb_window_t root)
        : m_connection(std::move(connection)), m_root(root) {
        m_active_atom = atom("_NET_ACTIVE_WINDOW");
        m_wm_check_atom = atom("_NET_SUPPORTING_WM_CHECK");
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
            return Reply<xcb_generic_error_t>(xcb_request_check(m_connection.get(), cookie)) == nullptr;
        }
        // Without a window manager nobody arbitrates: raise the window and give it the input focus.
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        auto raise =
            xcb_configure_window_checked(m_connection.get(), target, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        Reply<xcb_generic_error_t> raise_error(xcb_request_check(m_connection.get(), raise));
        auto focus =
            xcb_set_input_focus_checked(m_connection.get(), XCB_INPUT_FOCUS_PARENT, target, XCB_CURRENT_TIME);
        Reply<xcb_generic_error_t> focus_error(xcb_request_check(m_connection.get(), focus));
        return !raise_error && !focus_error;
    }

  private:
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
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_connection.get(), cookie, nullptr));
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    std::optional<xcb_window_t> window_property(xcb_window_t window, xcb_atom_t property) {
        if (property == XCB_ATOM_NONE) return std::nullopt;
        auto cookie = xcb_get_property(m_connection.get(), 0, window, property, XCB_ATOM_WINDOW, 0, 1);
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection.get(), cookie, nullptr));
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
    std::unique_ptr<xcb_connection_t, ConnectionDeleter> m_connection;
    xcb_window_t m_root;
    xcb_atom_t m_active_atom = XCB_ATOM_NONE;
    xcb_atom_t m_wm_check_atom = XCB_ATOM_NONE;
};

}  // namespace

std::unique_ptr<ForegroundWindow> make_foreground_window() {
    int screen_number = 0;
    std::unique_ptr<xcb_connection_t, ConnectionDeleter> connection(xcb_connect(nullptr, &screen_number));
    if (!connection || xcb_connection_has_error(connection.get())) return nullptr;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) return nullptr;
    const xcb_window_t root = it.data->root;
    return std::make_unique<X11ForegroundWindow>(std::move(connection), root);
}

}  // namespace voxlane::platform
