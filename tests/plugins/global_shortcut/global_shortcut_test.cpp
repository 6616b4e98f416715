// Real chords from xdotool (XTest) against the plug-in's grabs on the test desktop's X server.
#include <gtest/gtest.h>
// Xlib after GoogleTest: it defines the macro Bool.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/plugins/global_shortcut/global_shortcut_plugin.h"
#include "plugins/support/glib_backend.h"

using namespace voxlane::framework;
using namespace voxlane::framework::plugins;
using voxlane::test::pump_until;

namespace {

// The arguments go through the shell unquoted, so "keyup ctrl alt" releases two keys. A failed
// assertion leaves only this helper, and the calling test goes on.
void xdotool(const std::string& args) { ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args; }

// One handler call. Entries of all chords share one vector, so the recorder's name tells them
// apart.
struct Seen {
    std::string chord;
    ShortcutState state;
};

class GlobalShortcutTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

    void SetUp() override {
        app.set_backend(&backend);
        plugin.initialize(app);
        // A chord pressed after the ones under test: once it arrives, everything before it has too.
        ASSERT_TRUE(plugin.register_shortcut(k_sentinel, recorder("sentinel")));
    }
    void TearDown() override {
        (void)plugin.unregister_shortcut(k_sentinel);
        // Covers the keys pressed by the tests. A test that stops between keydown and keyup would
        // otherwise leave keys held on the X server for the next one.
        xdotool("keyup ctrl alt shift super j u F9 F10 F11 F12");
    }

    // The name is captured by value because the handler is called long after this function has
    // returned.
    ShortcutHandler recorder(std::string name) {
        return [this, name](const Shortcut&, ShortcutState s) { seen.push_back({name, s}); };
    }
    std::vector<Seen> seen_of(const std::string& name) const {
        std::vector<Seen> out;
        for (auto& s : seen)
            if (s.chord == name) out.push_back(s);
        return out;
    }
    // Presses and releases the sentinel and waits for its release; returns false on time-out.
    bool settle() {
        // The wait looks at the last sentinel entry in seen, so an entry left from an earlier call
        // can satisfy it. Clear seen before settling a second time in one test.
        xdotool("key super+F12");
        return pump_until([&] {
            auto s = seen_of("sentinel");
            return !s.empty() && s.back().state == ShortcutState::Released;
        });
    }

    static inline const Shortcut k_sentinel{k_modifier_super, "F12"};
    voxlane::test::GlibBackend backend;
    App app;
    GlobalShortcutPlugin plugin;
    std::vector<Seen> seen;
};

}  // namespace

TEST_F(GlobalShortcutTest, OnePressAndOneReleasePerKeystroke) {
    // Not an F key: with Control and Alt those switch virtual terminals inside the X server.
    const Shortcut chord{k_modifier_control | k_modifier_alt, "KeyJ"};
    // Registered once for all four cases, so the same registration has to work whatever the lock
    // keys are doing.
    ASSERT_TRUE(plugin.register_shortcut(chord, recorder("chord")));
    struct Case {
        const char* name;
        const char* before;  // a lock key toggled on for the case, off afterwards
        int hold_ms;
    } cases[] = {{"plain", nullptr, 0},
                 {"held two seconds", nullptr, 2000},
                 {"Num Lock on", "Num_Lock", 0},
                 {"Caps Lock on", "Caps_Lock", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's chord entries, which would spoil the count of two, and also
        // the old sentinel release that settle() would otherwise accept.
        seen.clear();
        // X reports lock keys as modifier bits, and a key grab matches the modifier state exactly.
        // A grab for Control+Alt alone would miss the chord while Num Lock or Caps Lock is on.
        if (c.before) xdotool(std::string("key ") + c.before);
        xdotool("keydown ctrl+alt+j");
        ASSERT_TRUE(pump_until([&] { return !seen_of("chord").empty(); }));
        if (c.hold_ms) {
            // Long enough for the server's auto-repeat to fire many times.
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(c.hold_ms);
            // Keeps the event loop running during the hold, so that repeats can reach the
            // recorder. The time limit is a second longer than the hold, which lets the condition
            // end the wait.
            pump_until([&] { return std::chrono::steady_clock::now() > until; },
                       std::chrono::milliseconds(c.hold_ms + 1000));
        }
        // Here the key goes up before its modifiers; the next test covers the opposite order.
        xdotool("keyup j");
        xdotool("keyup ctrl+alt");
        if (c.before) xdotool(std::string("key ") + c.before);
        ASSERT_TRUE(settle());
        auto got = seen_of("chord");
        // Auto-repeat must not add entries: a two-second hold counts the same as a tap.
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].state, ShortcutState::Pressed);
        EXPECT_EQ(got[1].state, ShortcutState::Released);
    }
}

TEST_F(GlobalShortcutTest, ReleaseArrivesWhenModifiersAreLetGoFirst) {
    const Shortcut chord{k_modifier_control | k_modifier_shift, "F11"};
    ASSERT_TRUE(plugin.register_shortcut(chord, recorder("chord")));
    xdotool("keydown ctrl+shift+F11");
    // When F11 goes up, the modifier state no longer contains Control+Shift. Matching the release
    // against the whole chord would lose it and leave the shortcut pressed.
    xdotool("keyup ctrl+shift");
    xdotool("keyup F11");
    ASSERT_TRUE(settle());
    auto got = seen_of("chord");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].state, ShortcutState::Released);
}

TEST_F(GlobalShortcutTest, ChordHeldByAnotherClientIsRefused) {
    // A second connection counts as a separate X client, which is what makes the grabs conflict.
    // The smart pointer closes it even when an assertion ends the test early.
    std::unique_ptr<Display, int (*)(Display*)> other(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_TRUE(other);
    KeyCode f10 = XKeysymToKeycode(other.get(), XK_F10);
    XGrabKey(other.get(), f10, ControlMask | ShiftMask, DefaultRootWindow(other.get()), False, GrabModeAsync,
             GrabModeAsync);
    // XGrabKey only queues a request. XSync sends it and waits until the server has handled it, so
    // this grab is in place before the plug-in tries the same chord.
    XSync(other.get(), False);

    const Shortcut chord{k_modifier_control | k_modifier_shift, "F10"};
    auto result = plugin.register_shortcut(chord, recorder("chord"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Shortcut Control+Shift+F10 is already taken by another application");
    EXPECT_FALSE(plugin.is_registered(chord));

    // Once the other client lets go, the chord is ours.
    other.reset();
    // Closing the connection makes the server drop that client's grabs. Success also shows that
    // the refused attempt left no entry behind, since a second registration of a known chord is an
    // error.
    EXPECT_TRUE(plugin.register_shortcut(chord, recorder("chord")));
    EXPECT_TRUE(plugin.unregister_shortcut(chord));
}

TEST_F(GlobalShortcutTest, UnregisteredChordIsNoLongerDelivered) {
    const Shortcut chord{k_modifier_alt, "F9"};
    ASSERT_TRUE(plugin.register_shortcut(chord, recorder("chord")));
    // A repeated registration is refused rather than replacing the handler, and the chord can
    // still be unregistered afterwards.
    auto again = plugin.register_shortcut(chord, recorder("chord"));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "Shortcut Alt+F9 is already registered");
    ASSERT_TRUE(plugin.unregister_shortcut(chord));
    EXPECT_EQ(plugin.unregister_shortcut(chord).error(), "Shortcut Alt+F9 is not registered");
    xdotool("key alt+F9");
    // The sentinel is pressed after Alt+F9, so its arrival gives the empty list below its meaning:
    // the chord was not merely late.
    ASSERT_TRUE(settle());
    EXPECT_TRUE(seen_of("chord").empty());
}

TEST_F(GlobalShortcutTest, PageCommandsRegisterAndReportOnTheirChannel) {
    using voxlane::test::call;
    ASSERT_TRUE(
        call(app, plugin, "register", {{"shortcuts", {"Ctrl+Alt+U"}}, {"channel", "shortcut-events"}}));
    // The lookup goes by the parsed chord, so lower-case text finds it. The event further down
    // still carries the text used at registration, "Ctrl+Alt+U", not the normalized
    // "Control+Alt+KeyU".
    EXPECT_EQ(call(app, plugin, "is_registered", {{"shortcut", "ctrl+alt+u"}}), Json(true));
    xdotool("key ctrl+alt+u");
    // One keystroke gives two events on the channel, pressed and then released.
    ASSERT_TRUE(pump_until([&] { return backend.events("shortcut-events").size() == 2; }));
    auto events = backend.events("shortcut-events");
    EXPECT_EQ(events[0].label, "main");
    EXPECT_EQ(events[0].payload, (Json{{"shortcut", "Ctrl+Alt+U"}, {"state", "Pressed"}}));
    EXPECT_EQ(events[1].payload["state"], "Released");
    ASSERT_TRUE(call(app, plugin, "unregister", {{"shortcuts", {"Ctrl+Alt+U"}}}));
    EXPECT_EQ(call(app, plugin, "is_registered", {{"shortcut", "Ctrl+Alt+U"}}), Json(false));
    EXPECT_EQ(call(app, plugin, "register", {{"shortcuts", {"Ctrl+Nope"}}}).error(),
              "Invalid shortcut: Ctrl+Nope");
}
