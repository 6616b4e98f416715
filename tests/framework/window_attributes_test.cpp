// The windows of the records on a real X server, read back through X properties by a second client,
// and the window operations called from a worker thread. One program run per test: CTest runs each
// test in a process of its own.
#include <gtest/gtest.h>
// Xlib after GoogleTest: it defines the macro Bool.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/app.h"
#include "framework/test_windows.h"

namespace fw = voxlane::framework;
using namespace std::chrono_literals;

namespace {

// Answers every path with the same small page, so both windows load something whatever their URL
// is.
class Page final : public fw::AssetProvider {
  public:
    std::optional<fw::Asset> get(std::string_view) const override {
        return fw::Asset{"text/html", "<!doctype html><title>t</title><p>window test</p>", {}};
    }
};

// A second X client, as the window manager and other programs see our windows.
class XReader {
  public:
    // Opens the display named by DISPLAY over a connection of its own, so what it reads is the X
    // server's state and not the toolkit's. A failed connection leaves null, which callers test
    // through the bool conversion before using any other method.
    XReader() : m_dpy(XOpenDisplay(nullptr)) {}
    ~XReader() {
        if (m_dpy) XCloseDisplay(m_dpy);
    }
    explicit operator bool() const { return m_dpy != nullptr; }

    // Gives the names of the atoms in a list property such as `_NET_WM_STATE`. A property that is
    // absent or of another type gives an empty set, so "not contained" holds for it too.
    std::set<std::string> atoms(::Window w, const char* property) {
        std::set<std::string> out;
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        // The length is counted in 32-bit units, so up to 64 atoms are read. `False` leaves the
        // property in place.
        if (XGetWindowProperty(m_dpy, w, atom(property), 0, 64, False, XA_ATOM, &type, &format, &count,
                               &after, &data) == Success &&
            data) {
            // Xlib hands out 32-bit property items as an array of C longs, even where a long has
            // 64 bits. `Atom` is an unsigned long and matches that layout.
            auto* list = reinterpret_cast<Atom*>(data);
            for (unsigned long i = 0; i < count; ++i) {
                char* name = XGetAtomName(m_dpy, list[i]);
                out.insert(name);
                // The name belongs to Xlib; the set has taken its own copy by now.
                XFree(name);
            }
            XFree(data);
        }
        return out;
    }

    // The decorations field of the Motif hints, or -1 when the hints do not set it.
    long motif_decorations(::Window w) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        long decorations = -1;
        Atom hints = atom("_MOTIF_WM_HINTS");
        if (XGetWindowProperty(m_dpy, w, hints, 0, 5, False, hints, &type, &format, &count, &after, &data) ==
                Success &&
            data) {
            auto* v = reinterpret_cast<long*>(data);
            // The hints start with flags, functions and decorations, and bit 2 of the flags says
            // that the third field is valid. Hints of {2, 0, 0} give 0, no decorations, while
            // flags without that bit give -1.
            if (count >= 3 && (v[0] & 2)) decorations = v[2];
            XFree(data);
        }
        return decorations;
    }

    XSizeHints normal_hints(::Window w) {
        // Zeroed first, so a window without hints comes back with no flags set and the flag tests
        // of the callers fail cleanly.
        XSizeHints hints{};
        long supplied = 0;
        XGetWMNormalHints(m_dpy, w, &hints, &supplied);
        return hints;
    }

    XWindowAttributes attributes(::Window w) {
        XWindowAttributes a{};
        XGetWindowAttributes(m_dpy, w, &a);
        return a;
    }

    // Where the window's top-left corner is on the screen, as the X server has it.
    std::pair<int, int> root_origin(::Window w) {
        int x = 0, y = 0;
        ::Window child = 0;
        // Translates the window's own point (0, 0) to root coordinates, which gives the corner of
        // the window itself without a frame around it.
        XTranslateCoordinates(m_dpy, w, DefaultRootWindow(m_dpy), 0, 0, &x, &y, &child);
        return {x, y};
    }

    std::string name(::Window w) {
        XTextProperty text{};
        std::string out;
        // The property holds UTF-8 bytes, which are copied unconverted with their count. A window
        // without the property gives an empty string.
        if (XGetTextProperty(m_dpy, w, &text, atom("_NET_WM_NAME")) && text.value) {
            out.assign(reinterpret_cast<char*>(text.value), text.nitems);
            XFree(text.value);
        }
        return out;
    }

    ::Window active_window() {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        ::Window out = 0;
        // The window manager keeps this property on the root window. 0 is returned when it is
        // missing or empty, and no real window has that id.
        if (XGetWindowProperty(m_dpy, DefaultRootWindow(m_dpy), atom("_NET_ACTIVE_WINDOW"), 0, 1, False,
                               XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
            data) {
            if (count == 1) out = *reinterpret_cast<::Window*>(data);
            XFree(data);
        }
        return out;
    }

    // What a window manager sends when the user closes the window.
    void request_close(::Window w) {
        // A `WM_PROTOCOLS` message carries the protocol's atom in the first data item and a
        // timestamp in the second. It asks the program to close the window and destroys nothing by
        // itself, so the program can still decline.
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = atom("WM_PROTOCOLS");
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(atom("WM_DELETE_WINDOW"));
        e.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the server delivers the event to the client that created the
        // window, which is the program under test.
        XSendEvent(m_dpy, w, False, NoEventMask, &e);
        // Sending only queues the request. The caller next polls a counter without making an X
        // call, so nothing else would push it out.
        XFlush(m_dpy);
    }

  private:
    // `False` creates the atom if nobody has yet, so asking for a property that no client ever set
    // is still a valid request.
    Atom atom(const char* name) { return XInternAtom(m_dpy, name, False); }
    Display* m_dpy;
};

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 15s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(10ms);
    }
    // A last look once the time is up, for a change that arrived during the final sleep.
    return condition();
}

fw::Context test_context() {
    fw::Context ctx;
    ctx.identifier = "com.voxlane.framework-window-test";
    ctx.product_name = "Window Test";
    ctx.version = "0.0.1";
    ctx.assets = std::make_shared<Page>();
    // The ä makes the title test cover UTF-8 as well as plain ASCII.
    ctx.windows = fw::testing::main_and_overlay("Voxlane Täst");
    return ctx;
}

// Runs the program's loop on this thread and `checks` on a worker; the loop ends when they return.
void run_with_checks(std::function<void(fw::App&)> checks, std::function<void(fw::App&)> setup = {}) {
    fw::App app;
    std::thread checker;
    int code = fw::AppBuilder()
                   .setup([&](fw::App& a) -> std::expected<void, std::string> {
                       // Runs before the checker thread starts, so handlers registered here are in
                       // place for the first check.
                       if (setup) setup(a);
                       // `checks` is copied into the thread. A failed ASSERT inside it returns
                       // from `checks` only, so the exit below is still reached and the loop ends.
                       checker = std::thread([&a, checks] {
                           checks(a);
                           a.exit(0);
                       });
                       return {};
                   })
                   .run(app, test_context());
    // There is no thread to join if the run ended before setup. If there is one it must be joined,
    // because destroying a joinable `std::thread` terminates the program.
    if (checker.joinable()) checker.join();
    EXPECT_EQ(code, 0);
}

TEST(WindowAttributes, BothWindowsCarryTheirRecordsAttributes) {
    // The checks run on the worker thread while the loop turns, and the window manager acts in its
    // own time. States that follow from mapping or focus are therefore polled with `eventually`.
    run_with_checks([](fw::App& app) {
        XReader x;
        ASSERT_TRUE(x);
        auto* main = app.window("main");
        auto* overlay = app.window("overlay");
        ASSERT_TRUE(main && overlay);
        ::Window main_id = main->native_handle(), overlay_id = overlay->native_handle();
        ASSERT_NE(main_id, 0u);
        ASSERT_NE(overlay_id, 0u);

        ASSERT_TRUE(eventually([&] { return x.attributes(main_id).map_state == IsViewable; }));
        ASSERT_TRUE(eventually([&] { return x.active_window() == main_id; })) << "main takes the focus";
        EXPECT_TRUE(eventually([&] { return main->is_visible() && main->is_focused(); }));
        EXPECT_EQ(x.name(main_id), "Voxlane Täst");
        auto main_hints = x.normal_hints(main_id);
        EXPECT_TRUE(main_hints.flags & PMinSize);
        EXPECT_EQ(main_hints.min_width, 800);
        EXPECT_EQ(main_hints.min_height, 600);
        // Equal minimum and maximum would mean a fixed size. The maximum has a meaning only with
        // `PMaxSize` set, so the flag is tested first.
        EXPECT_FALSE((main_hints.flags & PMaxSize) && main_hints.max_width == main_hints.min_width);
        auto main_state = x.atoms(main_id, "_NET_WM_STATE");
        EXPECT_FALSE(main_state.contains("_NET_WM_STATE_ABOVE"));
        EXPECT_FALSE(main_state.contains("_NET_WM_STATE_SKIP_TASKBAR"));
        // Passes for -1 as well: hints that say nothing about decorations leave the window its
        // frame.
        EXPECT_NE(x.motif_decorations(main_id), 0);
        auto main_attr = x.attributes(main_id);
        EXPECT_EQ(main_attr.width, 900);
        EXPECT_EQ(main_attr.height, 700);
        // Centred on the 1920 x 1080 screen (the frame shifts it by a few pixels at most).
        EXPECT_TRUE(eventually([&] {
            auto p = main->outer_position();
            // The centred corner is at (1920 - 900) / 2 = 510 and (1080 - 700) / 2 = 190. The
            // vertical tolerance is wider, leaving room for a title bar.
            return std::abs(p.x - (1920 - 900) / 2) < 40 && std::abs(p.y - (1080 - 700) / 2) < 60;
        })) << main->outer_position().x
            << "," << main->outer_position().y;

        // The overlay: hidden, unfocused, yet realised with its attributes.
        auto overlay_attr = x.attributes(overlay_id);
        EXPECT_EQ(overlay_attr.map_state, IsUnmapped);
        EXPECT_EQ(overlay_attr.depth, 32) << "a transparent window has an RGBA visual";
        EXPECT_FALSE(overlay->is_visible());
        EXPECT_FALSE(overlay->is_focused());
        EXPECT_EQ(x.motif_decorations(overlay_id), 0);

        // The window-manager hints of a hidden window are written when it is first mapped.
        overlay->show();
        ASSERT_TRUE(eventually([&] { return x.attributes(overlay_id).map_state == IsViewable; }));
        auto overlay_state = x.atoms(overlay_id, "_NET_WM_STATE");
        EXPECT_TRUE(overlay_state.contains("_NET_WM_STATE_ABOVE"));
        EXPECT_TRUE(overlay_state.contains("_NET_WM_STATE_SKIP_TASKBAR"));
        EXPECT_TRUE(overlay_state.contains("_NET_WM_STATE_SKIP_PAGER"));
        auto overlay_hints = x.normal_hints(overlay_id);
        // X has no "not resizable" flag; a window is fixed by giving it the same minimum and
        // maximum size, here both 400 x 300.
        EXPECT_TRUE((overlay_hints.flags & PMinSize) && (overlay_hints.flags & PMaxSize));
        EXPECT_EQ(overlay_hints.min_width, overlay_hints.max_width) << "the user cannot resize the overlay";
        EXPECT_EQ(overlay_hints.min_height, overlay_hints.max_height);
        EXPECT_EQ(overlay_hints.min_width, 400);
        EXPECT_EQ(overlay_hints.min_height, 300);
        EXPECT_EQ(x.active_window(), main_id) << "showing the overlay leaves the focus where it was";
    });
}

TEST(WindowOperations, WorkFromAWorkerThreadWithoutStealingTheFocus) {
    run_with_checks([](fw::App& app) {
        XReader x;
        ASSERT_TRUE(x);
        auto* main = app.window("main");
        auto* overlay = app.window("overlay");
        ASSERT_TRUE(main && overlay);
        ::Window main_id = main->native_handle(), overlay_id = overlay->native_handle();
        // Waits for main to have the focus first; without that, finding it active after the
        // overlay is shown would prove nothing.
        ASSERT_TRUE(eventually([&] { return x.active_window() == main_id; }));

        // Size and position are set while the overlay is still hidden, and must still hold once it
        // is mapped.
        overlay->set_size({500, 120});
        overlay->set_position({100, 900});
        overlay->show();
        ASSERT_TRUE(eventually([&] { return x.attributes(overlay_id).map_state == IsViewable; }));
        EXPECT_TRUE(eventually([&] { return overlay->is_visible(); }));
        EXPECT_TRUE(eventually([&] {
            auto a = x.attributes(overlay_id);
            // Read from the X server, while the checks after it ask the window object. Both have
            // to agree, which shows that the object's own record follows the real window.
            return a.width == 500 && a.height == 120;
        })) << x.attributes(overlay_id).width
            << "x" << x.attributes(overlay_id).height;
        // The outer size equals the size that was set because the overlay has no decorations to
        // add to it.
        EXPECT_TRUE(eventually([&] { return overlay->outer_size() == fw::Size{500, 120}; }));
        EXPECT_TRUE(eventually([&] {
            return overlay->outer_position() == fw::Point{100, 900};
        })) << overlay->outer_position().x
            << "," << overlay->outer_position().y << " (on the X server: " << x.root_origin(overlay_id).first
            << "," << x.root_origin(overlay_id).second << ")";
        // Showing the overlay leaves the focus where it was.
        EXPECT_EQ(x.active_window(), main_id);
        EXPECT_FALSE(overlay->is_focused());

        overlay->hide();
        EXPECT_TRUE(eventually([&] { return x.attributes(overlay_id).map_state == IsUnmapped; }));
        EXPECT_TRUE(eventually([&] { return !overlay->is_visible(); }));

        auto monitor = app.windows()->primary_monitor();
        ASSERT_TRUE(monitor);
        EXPECT_EQ(monitor->bounds.size, (fw::Size{1920, 1080}));
        auto at = app.windows()->monitor_at({5000, 5000});
        ASSERT_TRUE(at) << "a point off every screen still maps to the nearest monitor";
        EXPECT_EQ(at->name, monitor->name);
    });
}

TEST(WindowClose, AHandlerTurnsCloseIntoHideAndAWindowWithoutOneGoes) {
    // The counters are raised in the window handler and polled by the checks on the worker thread,
    // hence atomic. They outlive both, since `run_with_checks` joins the worker before it returns.
    std::atomic<int> close_requests{0};
    std::atomic<int> focus_events{0};
    run_with_checks(
        [&](fw::App& app) {
            XReader x;
            ASSERT_TRUE(x);
            auto* main = app.window("main");
            ASSERT_TRUE(main);
            ::Window main_id = main->native_handle();
            ASSERT_TRUE(eventually([&] { return x.attributes(main_id).map_state == IsViewable; }));
            EXPECT_TRUE(eventually([&] { return focus_events.load() > 0; }));

            x.request_close(main_id);
            EXPECT_TRUE(eventually([&] { return close_requests.load() == 1; }));
            // The handler's `hide` takes the window off the screen; the next check shows that it
            // still exists in the program.
            EXPECT_TRUE(eventually([&] { return x.attributes(main_id).map_state == IsUnmapped; }));
            EXPECT_NE(app.window("main"), nullptr) << "a hidden window stays alive";

            // The overlay has no handler registered, so the same request removes it, and looking
            // it up by label then gives null. It has not been shown in this test, so a hidden
            // window can be closed too.
            x.request_close(app.window("overlay")->native_handle());
            EXPECT_TRUE(eventually([&] { return app.window("overlay") == nullptr; }));
            EXPECT_NE(app.window("main"), nullptr);
        },
        [&](fw::App& app) {
            // The return value decides what happens to a close request: true says it has been
            // dealt with and the window stays. The focus branch only counts and returns false.
            app.on_window_event("main", [&app, &close_requests, &focus_events](const fw::WindowEvent& e) {
                if (e.kind == fw::WindowEvent::Kind::Focused) {
                    ++focus_events;
                    return false;
                }
                ++close_requests;
                app.window("main")->hide();
                return true;
            });
        });
}

}  // namespace
