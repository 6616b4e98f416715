/*
 * Looks up and drives another program's windows over a separate X connection. The search starts
 * from the list of windows kept on the root window, so a window is found only while it is listed
 * there, and both its title and its process id must match. The methods use the display without
 * checking it, so connected() has to hold before they are called.
 */
#include "shell/support/x_client.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace voxlane::testing {

// When the display can't be opened the pointer is null, and unique_ptr then never runs
// XCloseDisplay.
XClient::XClient() : m_dpy(XOpenDisplay(nullptr), XCloseDisplay) {}

std::vector<unsigned long> XClient::cardinals(WindowId w, const char* property, unsigned long type) const {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    const Atom atom = XInternAtom(m_dpy.get(), property, False);
    if (XGetWindowProperty(m_dpy.get(), w, atom, 0, 4096, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
        // Xlib hands over format 32 items as longs, even where a long has 64 bits.
        auto* values = reinterpret_cast<unsigned long*>(data);
        out.assign(values, values + count);
    }
    if (data) XFree(data);
    return out;
}

XClient::WindowId XClient::find(pid_t pid, const std::string& title) const {
    auto* dpy = m_dpy.get();
    for (WindowId w : cardinals(DefaultRootWindow(dpy), "_NET_CLIENT_LIST", XA_WINDOW)) {
        auto pids = cardinals(w, "_NET_WM_PID", XA_CARDINAL);
        char* name = nullptr;
        const bool named = XFetchName(dpy, w, &name) && name && title == name;
        if (name) XFree(name);
        // A window without a process id is passed over.
        if (named && !pids.empty() && pid_t(pids.front()) == pid) return w;
    }
    return 0;
}

bool XClient::viewable(WindowId w) const {
    XWindowAttributes attrs{};
    return XGetWindowAttributes(m_dpy.get(), w, &attrs) && attrs.map_state == IsViewable;
}

void XClient::request_close(WindowId w) const {
    auto* dpy = m_dpy.get();
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    // No reply is awaited, so without the flush the request could stay in Xlib's buffer.
    XFlush(dpy);
}

}  // namespace voxlane::testing
