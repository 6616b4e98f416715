// The hotkeys on the test desktop: the real global-shortcut plug-in grabbing on the X server, keys
// from XTest (xdotool), the handlers with fake audio and transcription neighbours.
#include <gtest/gtest.h>
// Xlib after GoogleTest: it defines the macro Bool.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fakes/fake_hotkey_services.h"
#include "hotkey/hotkey_registration.h"
#include "plugins/support/glib_backend.h"

namespace voxlane::hotkey {
namespace {

using framework::Json;
using framework::plugins::GlobalShortcutPlugin;
using framework::plugins::k_modifier_super;
using test::pump_until;

// std::system returns after xdotool has exited, so successive calls send their keys in order. A
// failed command ends this helper with a fatal failure, but ASSERT_EQ returns from here alone: the
// calling test goes on to its next statement.
void xdotool(const std::string& args) { ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args; }

// The real clocks; counts the overlay repeats that have run (sent something or not).
class CountingClock final : public HotkeyClock {
  public:
    void after(framework::App& app, std::chrono::milliseconds delay, std::function<void()> task) override {
        // The count goes up after the task has run, so a test that sees the new value knows the
        // task is over and has sent whatever it was going to send.
        HotkeyClock::after(app, delay, [this, task = std::move(task)] {
            task();
            ++repeats_run;
        });
    }
    std::atomic<int> repeats_run{0};
};

// Joins the real plug-in to fake neighbours: SetUp puts the plug-in's registry and the counting
// clock into the fake services, xdotool moves the keys, and the handlers' events collect in the
// backend. Key events arrive through the main loop, so a test calls settle() before it reads the
// final list.
class HotkeyDesktop : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

    void SetUp() override {
        app.set_backend(&backend);
        plugin.initialize(app);
        fakes.services->shortcuts = plugin_shortcut_registry(&plugin);
        fakes.services->clock = clock;
        // The sentinel is registered on the plug-in itself, not with hotkey_register, so its chord
        // runs just this lambda and adds nothing to the backend's events.
        ASSERT_TRUE(plugin.register_shortcut(k_sentinel, [this](const HotkeyShortcut&, ShortcutState s) {
            if (s == ShortcutState::Released) ++sentinel_releases;
        }));
    }
    void TearDown() override {
        (void)hotkey_unregister(app);
        (void)notes_hotkey_unregister(app);
        (void)plugin.unregister_shortcut(k_sentinel);
        // Which keys are down is state of the X server and outlives the test. A test that stopped
        // early on a failed ASSERT would otherwise leave its key held for the next one.
        xdotool("keyup Insert alt f ctrl shift F10 super F12");
        app.runtime().shutdown();
    }

    // Presses the sentinel chord and waits for its release: every key event before it has arrived.
    bool settle() {
        // Read before the chord is sent, so that the release of an earlier settle() cannot satisfy
        // the wait.
        const int before = sentinel_releases;
        xdotool("key super+F12");
        return pump_until([&] { return sentinel_releases > before; });
    }
    // Names of the events delivered so far, in order, with the recording state's value.
    std::vector<std::string> sequence() {
        std::vector<std::string> out;
        for (auto& e : backend.all_events()) {
            if (e.name == "overlay:recording-state")
                out.push_back("state " + e.payload["state"].get<std::string>());
            else
                out.push_back(e.name);
        }
        return out;
    }

    static inline const HotkeyShortcut k_sentinel{k_modifier_super, "F12"};
    // Members are destroyed in reverse order, so the backend outlives the app that points to it,
    // and the app outlives the plug-in and the fakes that were given it.
    test::GlibBackend backend;
    framework::App app;
    GlobalShortcutPlugin plugin;
    test::FakeHotkeyServices fakes{app};
    std::shared_ptr<CountingClock> clock = std::make_shared<CountingClock>();
    int sentinel_releases = 0;
};

const HotkeyConfig k_default = default_hotkey_config();

TEST_F(HotkeyDesktop, HoldOfTheDefaultGivesTheEventsOnceInOrder) {
    ASSERT_TRUE(hotkey_register(app, k_default));
    fakes.neighbours->result.audio_data = {1, 2};
    auto last_release = std::chrono::steady_clock::now();
    struct Case {
        const char* name;
        bool native;
        const char* lock;  // a lock key on during the case
        std::vector<std::string> expected;
    } cases[] = {
        {"native transcription", true, nullptr,
         {"state recording", "overlay:auth-status", "hotkey-down", "state recording", "overlay:auth-status",
          "native-recording-complete", "hotkey-up"}},
        {"pages transcribe", false, nullptr,
         {"state recording", "overlay:auth-status", "hotkey-down", "state recording", "overlay:auth-status",
          "native-recording-complete", "state processing", "hotkey-up"}},
        {"Num Lock on", true, "Num_Lock",
         {"state recording", "overlay:auth-status", "hotkey-down", "state recording", "overlay:auth-status",
          "native-recording-complete", "hotkey-up"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.clear();
        fakes.neighbours->native_enabled = c.native;
        const int repeats = clock->repeats_run;
        // Past the double-tap window of the previous case's release.
        pump_until([&] { return std::chrono::steady_clock::now() - last_release > std::chrono::milliseconds(400); },
                   std::chrono::seconds(2));
        // This toggles the lock on, and the same command after the keyup toggles it off. Num Lock
        // adds a modifier bit to X key events and a grab matches modifiers exactly, so the case
        // gets its seven events only if the grab covers that state too.
        if (c.lock) xdotool(std::string("key ") + c.lock);
        xdotool("keydown Insert");
        // Held past the repeat and long enough for the server's auto-repeat to fire many times.
        ASSERT_TRUE(pump_until([&] { return clock->repeats_run > repeats; }));
        // The hold is pumped rather than slept, so the main loop keeps delivering; an auto-repeat
        // taken for a new press would show as extra events in the sequence.
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
        pump_until([&] { return std::chrono::steady_clock::now() > until; }, std::chrono::seconds(2));
        xdotool("keyup Insert");
        if (c.lock) xdotool(std::string("key ") + c.lock);
        ASSERT_TRUE(settle());
        // Taken after settle(), so a little later than the real release: the next case's wait errs
        // on the long side.
        last_release = std::chrono::steady_clock::now();
        EXPECT_EQ(sequence(), c.expected);
        auto complete = backend.events("native-recording-complete");
        ASSERT_EQ(complete.size(), 1u);
        EXPECT_EQ(complete[0].payload["audioData"], Json::array({1, 2}));
        auto down = backend.events("hotkey-down");
        ASSERT_EQ(down.size(), 1u);
        EXPECT_EQ(down[0].payload["hotkey"], "Insert");
        if (c.native) {
            // The flow can finish after the release's events. Waiting for "flow done" before
            // take_calls() empties the list keeps late calls out of the next case; calls_copy()
            // leaves the list as it is, so polling loses nothing.
            ASSERT_TRUE(pump_until([&] {
                auto calls = fakes.neighbours->calls_copy();
                return std::find(calls.begin(), calls.end(), "flow done") != calls.end();
            }));
        }
        (void)fakes.neighbours->take_calls();
    }
}

TEST_F(HotkeyDesktop, QuickTapSendsNoRepeatAndDoubleTapFlipsTheFlag) {
    ASSERT_TRUE(hotkey_register(app, k_default));
    fakes.neighbours->native_enabled = false;
    // Two taps in a row: the second press follows the first release at once.
    xdotool("key --delay 0 Insert Insert");
    ASSERT_TRUE(settle());
    // The repeat's timer has run by now, and sent nothing after the release.
    ASSERT_TRUE(pump_until([&] { return clock->repeats_run == 1; }));
    // The first tap gives the six events up to the first "hotkey-up". The second press is the
    // double tap: it sends one event and starts no recording, so its release finds nothing to stop
    // and hides the overlay twice before its own "hotkey-up".
    EXPECT_EQ(sequence(), (std::vector<std::string>{"state recording", "overlay:auth-status", "hotkey-down",
                                                    "native-recording-complete", "state processing", "hotkey-up",
                                                    "hotkey-double-tap", "state hidden", "state hidden",
                                                    "hotkey-up"}));
    EXPECT_TRUE(hotkey_is_toggle_recording(app));
}

TEST_F(HotkeyDesktop, ChordTakenByAnotherClientIsRefused) {
    // Key grabs belong to a client, so a second connection stands for another application. The
    // deleter closes it on an early return too, which drops its grab.
    std::unique_ptr<Display, int (*)(Display*)> other(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_TRUE(other);
    KeyCode f10 = XKeysymToKeycode(other.get(), XK_F10);
    XGrabKey(other.get(), f10, ControlMask | ShiftMask, DefaultRootWindow(other.get()), False, GrabModeAsync,
             GrabModeAsync);
    // Waits until the server has handled the grab; without this it could still sit in Xlib's
    // buffer when the plug-in asks for the same chord.
    XSync(other.get(), False);
    ASSERT_TRUE(hotkey_register(app, k_default));
    auto refused = hotkey_register(app, HotkeyConfig{"Ctrl+Shift+F10", true, 300});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "Failed to register shortcut: Shortcut Control+Shift+F10 is already taken by another application");
    // The default was registered just before, so this also shows that a refused registration does
    // not leave the earlier hotkey in force.
    EXPECT_FALSE(hotkey_is_registered(app));
    XUngrabKey(other.get(), f10, ControlMask | ShiftMask, DefaultRootWindow(other.get()));
    XSync(other.get(), False);
}

TEST_F(HotkeyDesktop, NotesHotkeyReportsTheRealHold) {
    ASSERT_TRUE(notes_hotkey_register(app, default_notes_hotkey_config()));
    xdotool("keydown alt+f");
    ASSERT_TRUE(pump_until([&] { return !backend.events("notes-hotkey-down").empty(); }));
    // Taken after the down event has been seen, so the handler's own press time is earlier and its
    // hold cannot be shorter than the 450 ms waited here.
    const auto pressed = std::chrono::steady_clock::now();
    pump_until([&] { return std::chrono::steady_clock::now() - pressed > std::chrono::milliseconds(450); },
               std::chrono::seconds(2));
    xdotool("keyup f");
    const auto released = std::chrono::steady_clock::now();
    xdotool("keyup alt");
    ASSERT_TRUE(settle());
    auto up = backend.events("notes-hotkey-up");
    ASSERT_EQ(up.size(), 1u);
    const auto hold = up[0].payload["holdDurationMs"].get<std::uint64_t>();
    const auto outer = std::chrono::duration_cast<std::chrono::milliseconds>(released - pressed).count();
    // The handler saw the press before we did and the release after: its hold brackets ours loosely.
    EXPECT_GE(hold, 450u);
    EXPECT_LE(hold, static_cast<std::uint64_t>(outer) + 2000);
    EXPECT_EQ(up[0].payload["isToggle"], false);
    EXPECT_EQ(up[0].payload["hotkey"], "Alt+F");
    // Alt+F stayed down for the whole wait, so one event means that auto-repeat did not count as
    // further presses.
    EXPECT_EQ(backend.events("notes-hotkey-down").size(), 1u);
    EXPECT_TRUE(fakes.neighbours->calls_copy().empty());
}

TEST_F(HotkeyDesktop, ParkedKeyIsSilentUntilUnparked) {
    ASSERT_TRUE(hotkey_register(app, k_default));
    plugin.park_key("Insert");
    // A chord registered on the key while it is parked is grabbed on unpark too.
    ASSERT_TRUE(notes_hotkey_register(app, HotkeyConfig{"Ctrl+Insert", false, 300}));
    xdotool("key Insert ctrl+Insert");
    ASSERT_TRUE(settle());
    EXPECT_TRUE(sequence().empty());
    EXPECT_TRUE(hotkey_is_registered(app));
    plugin.unpark_key("Insert");
    // The chord goes first, so a notes event at the front proves it was grabbed on unpark. The
    // single "hotkey-down" below then comes from the bare Insert: the chord did not set off the
    // dictation hotkey as well.
    xdotool("key ctrl+Insert");
    xdotool("key Insert");
    ASSERT_TRUE(settle());
    auto got = sequence();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), "notes-hotkey-down");
    EXPECT_EQ(backend.events("hotkey-down").size(), 1u);
    EXPECT_EQ(backend.events("hotkey-up").size(), 1u);
}

}  // namespace
}  // namespace voxlane::hotkey
