// The foreground window read and handed back under a real window manager (openbox in the test desktop).
#include <gtest/gtest.h>
// xcb after GoogleTest, like every X header.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "platform/foreground_window.h"

namespace voxlane::platform {
namespace {

bool wait_for(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

class TestWindows {
  public:
    TestWindows() : m_connection(xcb_connect(nullptr, nullptr), xcb_disconnect) {
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection.get())).data;
    }
    xcb_window_t create() {
        const xcb_window_t w = xcb_generate_id(m_connection.get());
        xcb_create_window(m_connection.get(), XCB_COPY_FROM_PARENT, w, m_screen->root, 100, 100, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, 0, nullptr);
        xcb_map_window(m_connection.get(), w);
        xcb_flush(m_connection.get());
        return w;
    }
    void destroy(xcb_window_t w) {
        xcb_destroy_window(m_connection.get(), w);
        // A round trip: the server has carried out the destruction before anyone else asks about it.
        std::free(xcb_get_input_focus_reply(m_connection.get(), xcb_get_input_focus(m_connection.get()), nullptr));
    }
    bool ok() const { return m_connection && !xcb_connection_has_error(m_connection.get()); }

  private:
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> m_connection;
    xcb_screen_t* m_screen = nullptr;
};

TEST(ForegroundWindow, ReadsAndHandsBackTheActiveWindow) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run inside scripts/test-env";
    auto foreground = make_foreground_window();
    ASSERT_TRUE(foreground);
    TestWindows windows;
    ASSERT_TRUE(windows.ok());

    const auto first = windows.create();
    ASSERT_TRUE(foreground->activate(first));
    ASSERT_TRUE(wait_for([&] { return foreground->current() == first; }));

    const auto second = windows.create();
    ASSERT_TRUE(foreground->activate(second));
    ASSERT_TRUE(wait_for([&] { return foreground->current() == second; }));

    ASSERT_TRUE(foreground->activate(first));
    EXPECT_TRUE(wait_for([&] { return foreground->current() == first; }));

    // A window that vanished before the hand-back is refused, and the one in front stays.
    windows.destroy(second);
    EXPECT_FALSE(foreground->activate(second));
    EXPECT_FALSE(foreground->activate(0));
    EXPECT_TRUE(wait_for([&] { return foreground->current() == first; }));
    windows.destroy(first);
}

}  // namespace
}  // namespace voxlane::platform
