// A press of the dictation hotkey on the real GTK desktop under openbox: the overlay is mapped and the
// user's window stays the active one. The program's own neighbours, except a stand-in capture.
#include <gtest/gtest.h>
// X and GTK headers after GoogleTest.
#include <gtk/gtk.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "config/app_context.h"
#include "fakes/fake_hotkey_services.h"
#include "fakes/log_capture.h"
#include "framework/gtk_desktop.h"
#include "hotkey/hotkey_registration.h"
#include "platform/foreground_window.h"
#include "shell/hotkey_wiring.h"
#include "shell/invoke_handler.h"
#include "support/eventually.h"

namespace voxlane::hotkey {
namespace {

using namespace std::chrono_literals;

// Used from the driver thread, so waiting here does not hold up the GTK loop, which runs on the
// test's main thread.
bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds bound = 15s) {
    return test::eventually(condition, bound);
}

// The shell's neighbours with the capture of the fakes in front of them.
class WiredWithFakeCapture final : public HotkeyNeighbours {
  public:
    // Window, context and positioning calls go to the shell's real neighbours, because the focus
    // behaviour under test depends on them. Audio capture comes from the fake, and the sign-in and
    // transcription questions get fixed answers.
    explicit WiredWithFakeCapture(framework::App& app) : real(shell::make_hotkey_neighbours(app)) {}
    std::unique_ptr<AudioCaptureLock> lock_audio_capture() override { return capture->lock_audio_capture(); }
    std::expected<void, std::string> save_frontmost_app(framework::App& app) override {
        return real->save_frontmost_app(app);
    }
    std::optional<insertion::AppContext> capture_full_context(framework::App& app) override {
        return real->capture_full_context(app);
    }
    void spawn_browser_app_thread(std::string id) override { real->spawn_browser_app_thread(std::move(id)); }
    std::optional<double> captured_monitor_scale() override { return real->captured_monitor_scale(); }
    std::expected<std::optional<platform::ForegroundWindow::Handle>, std::string> get_saved_hwnd() override {
        return real->get_saved_hwnd();
    }
    std::optional<insertion::AppContext> get_captured_context() override { return real->get_captured_context(); }
    insertion::AppContext fetch_favicon_async(insertion::AppContext c, framework::App& app) override {
        return real->fetch_favicon_async(std::move(c), app);
    }
    bool activate_window(framework::App& app, platform::ForegroundWindow::Handle w) override {
        return real->activate_window(app, w);
    }
    std::optional<framework::Point> calculate_overlay_position(framework::App& app, std::uint32_t width,
                                                               std::uint32_t height) override {
        return real->calculate_overlay_position(app, width, height);
    }
    bool is_authenticated() override { return false; }
    bool has_auth_token() override { return false; }
    // With native transcription off and no manager, a release leaves the transcription to the
    // pages, so the two handle functions below can stay empty.
    bool native_transcription_enabled() override { return false; }
    std::shared_ptr<transcription::TranscriptionManager> transcription_manager() override { return nullptr; }
    void handle_recording_complete(const FlowGuard&, framework::App&, std::vector<std::uint8_t>, std::string,
                                   std::optional<insertion::AppContext>,
                                   std::shared_ptr<transcription::TranscriptionManager>, std::uint64_t) override {}
    void handle_notes_transcription(const FlowGuard&, std::vector<std::uint8_t>, std::uint64_t, framework::App&,
                                    std::shared_ptr<transcription::TranscriptionManager>) override {}

    std::shared_ptr<HotkeyNeighbours> real;
    std::shared_ptr<test::FakeHotkeyNeighbours> capture = std::make_shared<test::FakeHotkeyNeighbours>();
};

// Viewable means that the window and all its ancestors are mapped, which is stricter than mapped
// alone. A failed request gives a null reply and counts as not viewable. The reply is allocated by
// xcb and freed by the caller; free accepts null.
bool viewable(xcb_connection_t* c, xcb_window_t w) {
    auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool mapped = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return mapped;
}

// Two threads share the work: this one sets up the app and then stays in desktop.run(), while the
// driver thread plays the user, creates a foreign window, presses the key and finally posts the
// exit that lets run() return.
TEST(HotkeyFocusDesktop, UsersWindowStaysActiveWhileTheOverlayShows) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run inside scripts/test-env";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    test::LogCapture logs;
    framework::App app;
    app.set_context(config::build_app_context());
    framework::GtkDesktop desktop(app, {shell::make_invoke_handler(), false});
    app.set_backend(&desktop);
    ASSERT_TRUE(desktop.create_windows());
    framework::plugins::GlobalShortcutPlugin plugin;
    plugin.initialize(app);
    manage_hotkey_states(app);
    auto services = std::make_shared<HotkeyServices>();
    services->shortcuts = plugin_shortcut_registry(&plugin);
    services->neighbours = std::make_shared<WiredWithFakeCapture>(app);
    // The services have to be managed before hotkey_register, which is handed nothing but the app
    // and the configuration.
    app.states().manage(services);
    ASSERT_TRUE(hotkey_register(app, default_hotkey_config()));

    std::thread driver([&] {
        // The driver has its own X connection, so the editor window belongs to a different client
        // than the GTK windows.
        std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c(xcb_connect(nullptr, nullptr), xcb_disconnect);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data;
        auto foreground = platform::make_foreground_window();
        ASSERT_TRUE(foreground);
        auto* main = app.window("main");
        auto* overlay = app.window("overlay");
        ASSERT_TRUE(main && overlay);
        // The editor is created once the main window is up, so that the main window's first
        // appearance does not come between the editor and the focus.
        EXPECT_TRUE(wait_for([&] { return main->is_visible(); }));
        const xcb_window_t editor = xcb_generate_id(c.get());
        // The value mask is 0, so override-redirect stays off and the window manager treats this
        // as an ordinary window that can become active.
        xcb_create_window(c.get(), XCB_COPY_FROM_PARENT, editor, screen->root, 50, 50, 640, 480, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const char* title = "user editor";
        xcb_change_property(c.get(), XCB_PROP_MODE_REPLACE, editor, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            std::strlen(title), title);
        // An application the desktop can name, so that the press saves it and hands the focus back.
        const char wm_class[] = "editor\0Editor";
        // WM_CLASS holds two strings, each ended by a zero byte: instance, then class. sizeof
        // counts all 14 bytes, 6 + 1 + 6 + 1, where strlen would stop after the first 6.
        xcb_change_property(c.get(), XCB_PROP_MODE_REPLACE, editor, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            sizeof(wm_class), wm_class);
        xcb_map_window(c.get(), editor);
        // xcb buffers requests; without the flush the window might not be mapped while the loop
        // below waits for it.
        xcb_flush(c.get());
        // Activation is a request to the window manager, so the comma expression asks and yields
        // false, and the next poll checks whether it has taken effect.
        ASSERT_TRUE(wait_for([&] { return foreground->current() == editor || (foreground->activate(editor), false); }));

        ASSERT_EQ(std::system("xdotool keydown Insert"), 0);
        // The handle is tested first, so a window that has no X window yet is not queried.
        EXPECT_TRUE(wait_for([&] { return overlay->native_handle() != 0 && viewable(c.get(), overlay->native_handle()); }));
        // The overlay is mapped without taking the focus, and the saved window is asked back to the front
        // (the window manager carries that out in its own time).
        EXPECT_TRUE(logs.with_message("Restored focus to user's app after overlay show").size() == 1);
        EXPECT_TRUE(wait_for([&] { return foreground->current() == editor; }));
        EXPECT_EQ(foreground->current(), editor);
        EXPECT_FALSE(overlay->is_focused());
        // Lifted before the exit, since the server would keep Insert down after the program has
        // ended.
        ASSERT_EQ(std::system("xdotool keyup Insert"), 0);
        app.post([&] { desktop.exit(0); });
    });
    EXPECT_EQ(desktop.run(), 0);
    // The lambda captures the locals by reference, so the thread must end before they go out of
    // scope.
    driver.join();
    (void)hotkey_unregister(app);
    // The desktop is declared after the app and destroyed before it, so the app must not keep
    // pointing at it.
    app.set_backend(nullptr);
}

}  // namespace
}  // namespace voxlane::hotkey
