// show_overlay on the real GTK desktop under openbox: the user's window keeps the foreground and the
// overlay is mapped at the computed place.
#include <gtest/gtest.h>
// X and GTK headers after GoogleTest.
#include <gtk/gtk.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

#include "config/app_context.h"
#include "fakes/log_capture.h"
#include "framework/app.h"
#include "framework/gtk_desktop.h"
#include "platform/foreground_window.h"
#include "shell/invoke_handler.h"

namespace voxlane::shell {
namespace {

using namespace std::chrono_literals;

bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds bound = 15s) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

template <class T>
using XReply = std::unique_ptr<T, decltype(&std::free)>;

// The test's own X connection: the user's window, and what the X server says about the overlay.
class XProbe {
  public:
    XProbe() : m_c(xcb_connect(nullptr, nullptr), xcb_disconnect) {
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_c.get())).data;
    }
    xcb_window_t create_user_window() {
        const xcb_window_t w = xcb_generate_id(m_c.get());
        xcb_create_window(m_c.get(), XCB_COPY_FROM_PARENT, w, m_screen->root, 50, 50, 640, 480, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, 0, nullptr);
        const char* title = "user editor";
        xcb_change_property(m_c.get(), XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            std::strlen(title), title);
        xcb_map_window(m_c.get(), w);
        xcb_flush(m_c.get());
        return w;
    }
    // A white window of the user's at a place of its own asking (USPosition), listening for clicks.
    xcb_window_t create_white_window(int x, int y, int width, int height) {
        const xcb_window_t w = xcb_generate_id(m_c.get());
        const std::uint32_t values[] = {m_screen->white_pixel, XCB_EVENT_MASK_BUTTON_PRESS};
        xcb_create_window(m_c.get(), XCB_COPY_FROM_PARENT, w, m_screen->root, std::int16_t(x), std::int16_t(y),
                          std::uint16_t(width), std::uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          m_screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        // WM_NORMAL_HINTS: flags USPosition | USSize, then x, y, width, height.
        std::uint32_t hints[18] = {1 | 2, std::uint32_t(x), std::uint32_t(y), std::uint32_t(width),
                                   std::uint32_t(height)};
        xcb_change_property(m_c.get(), XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                            32, 18, hints);
        xcb_map_window(m_c.get(), w);
        xcb_flush(m_c.get());
        return w;
    }
    // A button press that reached `w` since the last call.
    bool clicked(xcb_window_t w) {
        bool seen = false;
        while (auto* event = xcb_poll_for_event(m_c.get())) {
            if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS &&
                reinterpret_cast<xcb_button_press_event_t*>(event)->event == w)
                seen = true;
            std::free(event);
        }
        return seen;
    }
    // What the screen shows in the rectangle, one 0xRRGGBB value per pixel, row by row.
    std::vector<std::uint32_t> screenshot(int x, int y, int width, int height) {
        XReply<xcb_get_image_reply_t> image(
            xcb_get_image_reply(m_c.get(),
                                xcb_get_image(m_c.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, m_screen->root, std::int16_t(x),
                                              std::int16_t(y), std::uint16_t(width), std::uint16_t(height), ~0u),
                                nullptr),
            std::free);
        std::vector<std::uint32_t> pixels;
        if (!image || image->depth != 24) return pixels;
        const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image.get()));
        const std::size_t count = std::size_t(xcb_get_image_data_length(image.get())) / 4;
        pixels.reserve(count);
        for (std::size_t i = 0; i < count; ++i) pixels.push_back(data[i] & 0xffffff);
        return pixels;
    }
    bool viewable(xcb_window_t w) {
        XReply<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(m_c.get(), xcb_get_window_attributes(m_c.get(), w), nullptr),
            std::free);
        return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    std::optional<std::pair<int, int>> root_position(xcb_window_t w) {
        XReply<xcb_translate_coordinates_reply_t> t(
            xcb_translate_coordinates_reply(
                m_c.get(), xcb_translate_coordinates(m_c.get(), w, m_screen->root, 0, 0), nullptr),
            std::free);
        if (!t) return std::nullopt;
        return std::pair<int, int>{t->dst_x, t->dst_y};
    }
    // Asks the window manager for a new window's frame extents and waits for the answer: everything the
    // window manager received before this request has been handled by then.
    bool window_manager_round_trip() {
        const xcb_window_t w = xcb_generate_id(m_c.get());
        xcb_create_window(m_c.get(), XCB_COPY_FROM_PARENT, w, m_screen->root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, 0, nullptr);
        const xcb_atom_t request = atom("_NET_REQUEST_FRAME_EXTENTS"), extents = atom("_NET_FRAME_EXTENTS");
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = w;
        event.type = request;
        xcb_send_event(m_c.get(), 0, m_screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(m_c.get());
        const bool answered = wait_for([&] {
            XReply<xcb_get_property_reply_t> p(
                xcb_get_property_reply(
                    m_c.get(), xcb_get_property(m_c.get(), 0, w, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr),
                std::free);
            return p && xcb_get_property_value_length(p.get()) == 16;
        });
        xcb_destroy_window(m_c.get(), w);
        xcb_flush(m_c.get());
        return answered;
    }

  private:
    xcb_atom_t atom(const char* name) {
        XReply<xcb_intern_atom_reply_t> r(
            xcb_intern_atom_reply(m_c.get(), xcb_intern_atom(m_c.get(), 0, std::strlen(name), name), nullptr),
            std::free);
        return r ? r->atom : 0;
    }
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> m_c;
    xcb_screen_t* m_screen = nullptr;
};

struct Answer {
    std::optional<std::string> ok, err;
};

// Calls a command on the main loop, as the page bridge does, and waits for its reply.
Answer call(framework::App& app, const framework::CommandHandler& handler, const std::string& name,
            framework::Json args = framework::Json::object()) {
    std::mutex m;
    std::condition_variable cv;
    std::optional<Answer> answer;
    framework::Reply reply(
        [&](std::expected<framework::Json, std::string> r) {
            std::lock_guard lock(m);
            answer = r ? Answer{r->dump(), {}} : Answer{{}, r.error()};
            cv.notify_all();
        },
        [&](std::expected<std::string, std::string> r) {
            std::lock_guard lock(m);
            answer = r ? Answer{*r, {}} : Answer{{}, r.error()};
            cv.notify_all();
        });
    app.post([&app, &handler, name, args, reply] {
        if (!handler(app, framework::Invocation{"main", name, args}, reply)) reply.err("not found");
    });
    std::unique_lock lock(m);
    cv.wait_for(lock, 30s, [&] { return answer.has_value(); });
    return answer.value_or(Answer{{}, "no reply"});
}

TEST(OverlayDesktop, ShowOverlayLeavesTheUsersWindowActiveAndMapsTheOverlayInPlace) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run inside scripts/test-env";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    framework::App app;
    app.set_context(config::build_app_context());
    const auto handler = make_invoke_handler();
    framework::GtkDesktop desktop(app, {handler, false});
    app.set_backend(&desktop);
    ASSERT_TRUE(desktop.create_windows());

    std::thread driver([&] {
        XProbe x;
        auto foreground = platform::make_foreground_window();
        ASSERT_TRUE(foreground);
        auto* main = app.window("main");
        auto* overlay = app.window("overlay");
        ASSERT_TRUE(main && overlay);
        EXPECT_TRUE(wait_for([&] { return main->is_visible(); }));
        // The window manager has mapped (and focused) the main window before the user's window comes:
        // a late focus of ours would take the front from it.
        ASSERT_TRUE(wait_for([&] { return main->native_handle() != 0 && x.viewable(main->native_handle()); }));
        ASSERT_TRUE(x.window_manager_round_trip());

        // The user works in another application.
        const auto editor = x.create_user_window();
        ASSERT_TRUE(wait_for(
            [&] { return foreground->current() == editor || (foreground->activate(editor), false); }));

        const auto primary = app.windows()->primary_monitor();
        ASSERT_TRUE(primary);
        ASSERT_EQ(primary->bounds, (framework::Rect{{0, 0}, {1920, 1080}}));
        ASSERT_EQ(primary->scale_factor, 1.0);

        auto shown = call(app, handler, "show_overlay");
        EXPECT_EQ(shown.ok, "null") << shown.err.value_or("");
        // No recording captured a monitor: the primary one, 60 points above its bottom edge.
        ASSERT_TRUE(
            wait_for([&] { return overlay->native_handle() != 0 && x.viewable(overlay->native_handle()); }));
        EXPECT_TRUE(wait_for([&] {
            return x.root_position(static_cast<xcb_window_t>(overlay->native_handle())) ==
                   std::pair{760, 720};
        }));
        ASSERT_TRUE(x.window_manager_round_trip());
        EXPECT_EQ(foreground->current(), editor);
        EXPECT_FALSE(overlay->is_focused());

        EXPECT_EQ(call(app, handler, "get_overlay_size").ok, "[400,300]");
        EXPECT_EQ(call(app, handler, "resize_overlay", {{"width", 500}, {"height", 200}}).ok, "null");
        EXPECT_TRUE(wait_for([&] {
            return x.root_position(static_cast<xcb_window_t>(overlay->native_handle())) ==
                   std::pair{710, 820};
        }));
        EXPECT_EQ(call(app, handler, "hide_overlay").ok, "null");
        EXPECT_TRUE(wait_for([&] { return !x.viewable(overlay->native_handle()); }));
        EXPECT_EQ(foreground->current(), editor);
        app.post([&] { desktop.exit(0); });
    });
    EXPECT_EQ(desktop.run(), 0);
    driver.join();
    app.set_backend(nullptr);
}

// The recording state and the sign-in status, as a hotkey press sends them; the overlay's page may
// still be loading, so they are sent until the pill shows. Drawn: the pixels over the user's white
// window (under the whole overlay) that are not its white.
void expect_only_the_pill(framework::App& app, XProbe& x) {
    std::vector<std::uint32_t> shot;
    std::size_t drawn = 0;
    const bool pill = wait_for([&] {
        app.emit("overlay:recording-state", framework::OrderedJson{{"state", "recording"}, {"mode", "hold"}});
        app.emit("overlay:auth-status", framework::OrderedJson{{"isAuthenticated", true}});
        shot = x.screenshot(760, 720, 400, 300);
        drawn = std::size_t(std::count_if(shot.begin(), shot.end(), [](auto p) { return p != 0xffffff; }));
        return shot.size() == 400u * 300u && drawn > 0 && shot.front() == 0xffffff;
    }, 60s);
    ASSERT_TRUE(pill) << "drawn pixels: " << drawn << " of " << shot.size() << ", top left 0x" << std::hex
                      << (shot.empty() ? 0 : shot.front());
    // A pill, not a box: most of the window shows what lies beneath, the corners included.
    EXPECT_LT(drawn, shot.size() / 2);
    for (const std::size_t corner : {std::size_t(0), std::size_t(399), std::size_t(299 * 400),
                                     std::size_t(299 * 400 + 399)})
        EXPECT_EQ(shot[corner], 0xffffffu) << "corner " << corner;
}

// The web processes this process started (its views share one).
std::vector<pid_t> web_processes() {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...: comm may hold spaces, so the fields after its ")" are read.
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid() && line.substr(open + 1, close - open - 1).starts_with("WebKitWebProces"))
            found.push_back(pid_t(std::stol(line.substr(0, open))));
    }
    return found;
}

// On the test desktop no compositor runs: the overlay is shaped to the pill it draws, so the screen
// around the pill shows the user's window and a click there reaches that window.
TEST(OverlayDesktop, WithoutACompositorOnlyThePillIsDrawnAndClicksAroundItPassThrough) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run inside scripts/test-env";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    ASSERT_FALSE(gdk_screen_is_composited(gdk_screen_get_default())) << "the test desktop composites";
    framework::App app;
    app.set_context(config::build_app_context());
    const auto handler = make_invoke_handler();
    framework::GtkDesktop desktop(app, {handler, false});
    app.set_backend(&desktop);
    ASSERT_TRUE(desktop.create_windows());

    std::thread driver([&] {
        // However the checks end, the program's loop ends with them.
        struct Ending {
            framework::App& app;
            framework::GtkDesktop& desktop;
            ~Ending() {
                app.post([d = &desktop] { d->exit(0); });
            }
        } ending{app, desktop};
        XProbe x;
        auto* main = app.window("main");
        auto* overlay = app.window("overlay");
        ASSERT_TRUE(main && overlay);
        EXPECT_TRUE(wait_for([&] { return main->is_visible(); }));
        main->hide();
        // The user's white window lies under the whole overlay (400x300 at 760,720 on the primary
        // monitor), wherever the window manager puts its frame.
        const auto user = x.create_white_window(560, 520, 800, 540);
        ASSERT_TRUE(wait_for([&] {
            const auto at = x.root_position(user);
            return at && x.viewable(user) && at->first <= 760 && at->second <= 720 && at->first + 800 >= 1160 &&
                   at->second + 540 >= 1020;
        }));
        ASSERT_EQ(call(app, handler, "show_overlay").ok, "null");
        ASSERT_TRUE(wait_for([&] { return overlay->native_handle() != 0 && x.viewable(overlay->native_handle()); }));
        ASSERT_TRUE(wait_for([&] {
            return x.root_position(static_cast<xcb_window_t>(overlay->native_handle())) == std::pair{760, 720};
        }));

        expect_only_the_pill(app, x);

        // A click on the overlay's top left corner lands in the user's window.
        (void)x.clicked(user);
        ASSERT_EQ(std::system("xdotool mousemove 765 725 click 1"), 0);
        EXPECT_TRUE(wait_for([&] { return x.clicked(user); }));

        EXPECT_EQ(call(app, handler, "hide_overlay").ok, "null");
    });
    EXPECT_EQ(desktop.run(), 0);
    driver.join();
    app.set_backend(nullptr);
}

// A snapshot that fails does not leave the overlay a black box for good. Here the web process stops
// answering while the pill is shown: the watch ends it after its bound, the snapshot on its way fails
// with it, the pages load again, and the overlay is shaped to the pill once more.
TEST(OverlayDesktop, AFailedSnapshotDoesNotTurnShapingOffForGood) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run inside scripts/test-env";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    ASSERT_FALSE(gdk_screen_is_composited(gdk_screen_get_default())) << "the test desktop composites";
    test::LogCapture logs;
    framework::App app;
    app.set_context(config::build_app_context());
    const auto handler = make_invoke_handler();
    framework::GtkDesktop desktop(app, {handler, false});
    app.set_backend(&desktop);
    ASSERT_TRUE(desktop.create_windows());

    std::vector<pid_t> stopped;
    std::thread driver([&] {
        struct Ending {
            framework::App& app;
            framework::GtkDesktop& desktop;
            ~Ending() {
                app.post([d = &desktop] { d->exit(0); });
            }
        } ending{app, desktop};
        XProbe x;
        auto* main = app.window("main");
        auto* overlay = app.window("overlay");
        ASSERT_TRUE(main && overlay);
        EXPECT_TRUE(wait_for([&] { return main->is_visible(); }));
        main->hide();
        const auto user = x.create_white_window(560, 520, 800, 540);
        ASSERT_TRUE(wait_for([&] {
            const auto at = x.root_position(user);
            return at && x.viewable(user) && at->first <= 760 && at->second <= 720 && at->first + 800 >= 1160 &&
                   at->second + 540 >= 1020;
        }));
        ASSERT_EQ(call(app, handler, "show_overlay").ok, "null");
        ASSERT_TRUE(wait_for([&] { return overlay->native_handle() != 0 && x.viewable(overlay->native_handle()); }));
        expect_only_the_pill(app, x);

        stopped = web_processes();
        ASSERT_FALSE(stopped.empty());
        for (pid_t pid : stopped) ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        ASSERT_TRUE(wait_for([&] { return logs.any_contains("has not answered for"); }, 90s));
        ASSERT_TRUE(wait_for([&] { return logs.any_contains("[Window] the web process of overlay stopped answering"); }));
        expect_only_the_pill(app, x);
        EXPECT_FALSE(logs.any_contains("cannot follow its page's shape"));
        EXPECT_EQ(call(app, handler, "hide_overlay").ok, "null");
    });
    EXPECT_EQ(desktop.run(), 0);
    driver.join();
    // Whatever happened, no stopped process is left behind.
    for (pid_t pid : stopped) (void)::kill(pid, SIGKILL);
    app.set_backend(nullptr);
}

}  // namespace
}  // namespace voxlane::shell
