// The Fn-key hook on the test desktop: XTest key presses from xdotool, the real X11 capture, the state
// machine and buffer thread, and a worker that collects the channel's events. The hook clock is the
// test's, set before each key, so hold lengths are exact without waiting for them.
#include <gtest/gtest.h>
// Xlib after GoogleTest: it defines the macro Bool.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <string>
#include <variant>
#include <vector>

#include "framework/plugins/global_shortcut/global_shortcut_plugin.h"
#include "hotkey/fn_key/hook_fixture.h"
#include "hotkey/fn_key/trigger_parking.h"
#include "plugins/support/glib_backend.h"

using namespace voxlane::hotkey::fn_key;
using voxlane::test::EventConsumer;
using voxlane::test::ManualClock;
using voxlane::test::RecordingCapture;

namespace {

void xdotool(const std::string& args) { ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args; }

// A step of a gesture: set the hook clock, press or release with xdotool, or wait for the worker to
// have received this many events in all (or the capture to have delivered the trigger's press this
// many times, repeats included).
struct At {
    std::uint64_t ms;
};
struct Xdo {
    const char* args;
};
struct Events {
    std::size_t n;
};
struct TriggerPresses {
    std::size_t n;
};
using Act = std::variant<At, Xdo, Events, TriggerPresses>;

class KeyboardHookDesktopTest : public ::testing::Test {
  protected:
    void TearDown() override {
        if (hook) hook->stop();
        xdotool("keyup Insert shift alt Escape");
    }

    void start_hook() {
        auto recording = std::make_unique<RecordingCapture>();
        capture = recording.get();
        hook = std::make_unique<WindowsKeyboardHook>(std::move(recording), clock);
        auto started = hook->start(consumer.worker());
        ASSERT_TRUE(started) << started.error();
    }

    // Esc with no gesture running reaches the hook and sends nothing: once the capture delivered it,
    // every key before it has been handled.
    void settle() {
        const auto seen = capture->count("Escape-");
        xdotool("key Escape");
        ASSERT_TRUE(capture->wait_count("Escape-", seen + 1));
    }

    void run(const std::vector<Act>& acts) {
        for (const auto& act : acts) {
            if (auto* at = std::get_if<At>(&act)) clock->set(at->ms);
            if (auto* xdo = std::get_if<Xdo>(&act)) xdotool(xdo->args);
            if (auto* events = std::get_if<Events>(&act)) {
                ASSERT_TRUE(consumer.wait_count(events->n)) << "waiting for " << events->n << " events";
            }
            if (auto* presses = std::get_if<TriggerPresses>(&act)) {
                ASSERT_TRUE(capture->wait_count("Trigger+", presses->n)) << "waiting for trigger repeats";
            }
        }
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    EventConsumer consumer;
    RecordingCapture* capture = nullptr;
    std::unique_ptr<WindowsKeyboardHook> hook;
};

}  // namespace

TEST_F(KeyboardHookDesktopTest, GesturesReachTheWorkerAsTheirEvents) {
    struct Case {
        const char* name;
        std::vector<Act> acts;
        std::vector<std::string> events;
    } cases[] = {
        {"hold",
         {At{1000}, Xdo{"keydown Insert"}, Events{1}, At{1600}, Xdo{"keyup Insert"}, Events{2}},
         {"FnPressed{notes_mode=false}", "FnReleased{notes_mode=false, instant_ms=1600}"}},
        // The server repeats a held key about every 40 ms after 660 ms; the repeats give nothing.
        {"hold with auto-repeat",
         {At{1000}, Xdo{"keydown Insert"}, Events{1}, TriggerPresses{4}, At{3000}, Xdo{"keyup Insert"},
          Events{2}},
         {"FnPressed{notes_mode=false}", "FnReleased{notes_mode=false, instant_ms=3000}"}},
        {"tap",
         {At{1000}, Xdo{"keydown Insert"}, Events{1}, At{1100}, Xdo{"keyup Insert"}, Events{2}, At{1700},
          Events{3}},
         {"FnPressed{notes_mode=false}", "QuickTapDiscard", "QuickTapTimeout"}},
        {"double tap, then a press that stops the lock",
         {At{1000}, Xdo{"keydown Insert"}, Events{1}, At{1100}, Xdo{"keyup Insert"}, Events{2}, At{1300},
          Xdo{"keydown Insert"}, Events{4}, At{1400}, Xdo{"keyup Insert"}, At{5000}, Xdo{"keydown Insert"},
          Events{5}, At{5100}, Xdo{"keyup Insert"}, Events{6}},
         {"FnPressed{notes_mode=false}", "QuickTapDiscard", "FnPressed{notes_mode=false}",
          "LockRecording{notes_mode=false}", "StopLockedRecording{notes_mode=false}",
          "FnReleased{notes_mode=false, instant_ms=5100}"}},
        {"Shift lock",
         {At{1000}, Xdo{"keydown Insert"}, Events{1}, Xdo{"key shift"}, Events{2}, At{3000},
          Xdo{"keyup Insert"}, At{6000}, Xdo{"keydown Insert"}, Events{3}, At{6700}, Xdo{"keyup Insert"},
          Events{4}},
         {"FnPressed{notes_mode=false}", "LockRecording{notes_mode=false}",
          "StopLockedRecording{notes_mode=false}", "FnReleased{notes_mode=false, instant_ms=6700}"}},
        {"Alt during a hold",
         {At{1000}, Xdo{"keydown Insert"}, Events{1}, At{1200}, Xdo{"key alt"}, Events{2}, At{2000},
          Xdo{"keyup Insert"}, Events{3}},
         {"FnPressed{notes_mode=false}", "AltPressed{instant_ms=1200}",
          "FnReleased{notes_mode=true, instant_ms=2000}"}},
        {"Alt held at the press",
         {Xdo{"keydown alt"}, At{1000}, Xdo{"keydown Insert"}, Events{1}, At{2000}, Xdo{"keyup Insert"},
          Events{2}, Xdo{"keyup alt"}},
         {"FnPressed{notes_mode=true}", "FnReleased{notes_mode=true, instant_ms=2000}"}},
        {"Esc during a hold",
         {At{1000}, Xdo{"keydown Insert"}, Events{1}, Xdo{"key Escape"}, Events{2}, At{2000},
          Xdo{"keyup Insert"}},
         {"FnPressed{notes_mode=false}", "EscapePressed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        consumer.clear();
        clock->set(1000);
        start_hook();
        run(c.acts);
        settle();
        EXPECT_EQ(consumer.events(), c.events);
        hook->stop();
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST_F(KeyboardHookDesktopTest, TriggerHeldByAnotherClientFailsTheStart) {
    std::unique_ptr<Display, int (*)(Display*)> other(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_TRUE(other);
    const KeyCode insert = XKeysymToKeycode(other.get(), XK_Insert);
    XGrabKey(other.get(), insert, ControlMask, DefaultRootWindow(other.get()), False, GrabModeAsync,
             GrabModeAsync);
    XSync(other.get(), False);

    hook = std::make_unique<WindowsKeyboardHook>(nullptr, clock);
    auto started = hook->start(consumer.worker());
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "Failed to install keyboard hook: BadAccess: another client holds the key");
    EXPECT_FALSE(hook->is_running());
    EXPECT_EQ(HOOK_STATE.current(), nullptr);

    // Once the other client lets go, the key is the hook's. (Ungrabbed in so many words: the server
    // would notice a closed connection only some time later.)
    XUngrabKey(other.get(), insert, ControlMask, DefaultRootWindow(other.get()));
    XSync(other.get(), False);
    ASSERT_TRUE(hook->start(consumer.worker()));
    EXPECT_TRUE(hook->is_running());
}

namespace {

// A focused GTK window that keeps the names of the keys it receives ("Insert+", "a-").
struct KeyWindow {
    KeyWindow() {
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 300, 200);
        auto on_key = +[](GtkWidget*, GdkEventKey* event, gpointer data) -> gboolean {
            const char* name = gdk_keyval_name(event->keyval);
            static_cast<KeyWindow*>(data)->keys.push_back(std::string(name ? name : "?") +
                                                          (event->type == GDK_KEY_PRESS ? "+" : "-"));
            return TRUE;
        };
        g_signal_connect(window, "key-press-event", G_CALLBACK(on_key), this);
        g_signal_connect(window, "key-release-event", G_CALLBACK(on_key), this);
        gtk_widget_show_all(window);
        gtk_window_present(GTK_WINDOW(window));
    }
    ~KeyWindow() { gtk_widget_destroy(window); }
    [[nodiscard]] bool saw(const std::string& key) const {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    }
    // Types the sentinel key and waits for the window to receive its release.
    bool settle() {
        if (std::system("xdotool key F8") != 0) return false;
        return voxlane::test::pump_until([&] { return saw("F8-"); });
    }
    GtkWidget* window;
    std::vector<std::string> keys;
};

}  // namespace

TEST_F(KeyboardHookDesktopTest, FocusedApplicationNeverGetsTheTriggerButGetsOtherKeys) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    KeyWindow window;
    ASSERT_TRUE(voxlane::test::pump_until([&] { return gtk_window_is_active(GTK_WINDOW(window.window)); }));
    start_hook();

    xdotool("key Escape ctrl+a Return");
    clock->set(1000);
    xdotool("keydown Insert");
    ASSERT_TRUE(consumer.wait_count(1));
    ASSERT_TRUE(capture->wait_count("Trigger+", 4));  // repeats of the held trigger
    xdotool("key b");                                 // typed during the hold: the hook's grab takes it
    clock->set(2000);
    xdotool("keyup Insert");
    ASSERT_TRUE(consumer.wait_count(2));
    xdotool("key c");
    ASSERT_TRUE(window.settle());

    for (const char* key : {"Escape+", "Escape-", "Control_L+", "a+", "a-", "Return+", "Return-", "c+", "c-"})
        EXPECT_TRUE(window.saw(key)) << key;
    for (const char* key : {"Insert+", "Insert-", "b+", "b-"}) EXPECT_FALSE(window.saw(key)) << key;

    // Stopping lets the key go: the window receives it again. The bound only catches a hang.
    auto stopped = std::async(std::launch::async, [&] { hook->stop(); });
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    window.keys.clear();
    xdotool("key Insert");
    ASSERT_TRUE(window.settle());
    EXPECT_TRUE(window.saw("Insert+"));
}

// With the dictation hotkey on Insert registered too, the hook takes the key from it for as long as it
// runs; the hotkey stays registered, silent, and answers again after the stop.
TEST_F(KeyboardHookDesktopTest, DictationHotkeyOnTheTriggerIsSilentWhileTheHookRuns) {
    using namespace voxlane::framework::plugins;
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    voxlane::test::GlibBackend backend;
    voxlane::framework::App app;
    app.set_backend(&backend);
    GlobalShortcutPlugin plugin;
    plugin.initialize(app);
    std::vector<std::string> seen;
    auto recorder = [&](std::string name) {
        return [&seen, name](const Shortcut&, ShortcutState s) {
            seen.push_back(name + (s == ShortcutState::Pressed ? "+" : "-"));
        };
    };
    const Shortcut insert{0, "Insert"}, sentinel{k_modifier_super, "F12"};
    ASSERT_TRUE(plugin.register_shortcut(insert, recorder("Insert")));
    ASSERT_TRUE(plugin.register_shortcut(sentinel, recorder("sentinel")));
    auto settle = [&] {
        xdotool("key super+F12");
        return voxlane::test::pump_until([&] { return !seen.empty() && seen.back() == "sentinel-"; });
    };

    // Without lending the key, the hook's grab is refused.
    hook = std::make_unique<WindowsKeyboardHook>(nullptr, clock);
    auto refused = hook->start(consumer.worker());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Failed to install keyboard hook: BadAccess: another client holds the key");

    auto recording = std::make_unique<RecordingCapture>();
    capture = recording.get();
    hook = std::make_unique<WindowsKeyboardHook>(std::move(recording), clock);
    hook->set_trigger_parking(park_global_shortcuts(&plugin));
    auto started = hook->start(consumer.worker());
    ASSERT_TRUE(started) << started.error();
    EXPECT_TRUE(plugin.is_registered(insert));
    clock->set(1000);
    xdotool("keydown Insert");
    ASSERT_TRUE(consumer.wait_count(1));
    clock->set(2000);
    xdotool("keyup Insert");
    ASSERT_TRUE(consumer.wait_count(2));
    ASSERT_TRUE(settle());
    EXPECT_EQ(seen, (std::vector<std::string>{"sentinel+", "sentinel-"}));

    hook->stop();
    seen.clear();
    xdotool("key Insert");
    ASSERT_TRUE(settle());
    EXPECT_EQ(seen, (std::vector<std::string>{"Insert+", "Insert-", "sentinel+", "sentinel-"}));
    ASSERT_TRUE(plugin.unregister_shortcut(insert));
    ASSERT_TRUE(plugin.unregister_shortcut(sentinel));
}

namespace {

// Moves the Insert keysym to a spare keycode for the test's duration and puts it back afterwards.
class MovedInsertKey {
  public:
    MovedInsertKey() : m_display(XOpenDisplay(nullptr), XCloseDisplay) {
        if (!m_display) return;
        auto* d = m_display.get();
        m_old = XKeysymToKeycode(d, XK_Insert);
        int min = 0, max = 0, per = 0;
        XDisplayKeycodes(d, &min, &max);
        std::unique_ptr<KeySym, int (*)(void*)> map(XGetKeyboardMapping(d, min, max - min + 1, &per), XFree);
        for (int code = max; code >= min && m_spare == 0; --code) {
            bool empty = true;
            for (int col = 0; col < per; ++col)
                empty = empty && map.get()[(code - min) * per + col] == NoSymbol;
            if (empty) m_spare = static_cast<KeyCode>(code);
        }
        if (m_old == 0 || m_spare == 0) return;
        set(m_spare, XK_Insert);
        set(m_old, XK_F20);
        m_moved = true;
    }
    ~MovedInsertKey() {
        if (!m_moved) return;
        set(m_old, XK_Insert);
        set(m_spare, NoSymbol);
    }
    [[nodiscard]] bool moved() const { return m_moved; }

  private:
    void set(KeyCode code, KeySym sym) {
        KeySym syms[1] = {sym};
        XChangeKeyboardMapping(m_display.get(), code, 1, syms, 1);
        XSync(m_display.get(), False);
    }
    std::unique_ptr<Display, int (*)(Display*)> m_display;
    KeyCode m_old = 0, m_spare = 0;
    bool m_moved = false;
};

}  // namespace

// A keyboard change that moves the trigger to another key: the grab follows it.
TEST_F(KeyboardHookDesktopTest, GrabFollowsTheTriggerToItsNewKey) {
    start_hook();
    {
        MovedInsertKey moved;
        ASSERT_TRUE(moved.moved());
        // The hook hears of the change asynchronously: press until the new key reaches it.
        bool pressed = false;
        for (int attempt = 0; attempt < 50 && !pressed; ++attempt) {
            clock->set(1000);
            xdotool("keydown Insert");
            pressed = consumer.wait_count(1, std::chrono::milliseconds(200));
            clock->set(2000);
            xdotool("keyup Insert");
        }
        ASSERT_TRUE(pressed);
        ASSERT_TRUE(consumer.wait_count(2));
        EXPECT_EQ(consumer.events()[0], "FnPressed{notes_mode=false}");
        EXPECT_EQ(consumer.events()[1], "FnReleased{notes_mode=false, instant_ms=2000}");
    }
}
