// The fourteen hotkey commands through the program's command table, against a fake shortcut registry.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "db/command_fixture.h"
#include "fakes/fake_hotkey_services.h"
#include "fakes/fake_window_system.h"
#include "fakes/log_capture.h"

namespace voxlane::hotkey {
namespace {

using framework::Json;

using Outcome = db::testing::Answer;
using db::testing::err;
using db::testing::ok;

// Also the configuration that results from registering config("Insert"), whose default arguments
// give the same values. The refusal test relies on that to see that nothing changed.
const std::string k_insert_default = R"({"hotkey":"Insert","doubleTapEnabled":true,"doubleTapThresholdMs":300})";
const std::string k_notes_default = R"({"hotkey":"Alt+F","doubleTapEnabled":false,"doubleTapThresholdMs":300})";

// Works on its own copy and overwrites or adds keys. This allows values that config() can't
// express through its parameter types, such as a threshold of -1 or "300" as text.
Json with(Json value, const Json& changes) {
    value.update(changes);
    return value;
}

// The threshold is a full unsigned 64-bit number, so the largest value can be sent through the
// commands unchanged.
Json config(const std::string& hotkey, bool double_tap = true, std::uint64_t threshold = 300) {
    return Json{{"hotkey", hotkey}, {"doubleTapEnabled", double_tap}, {"doubleTapThresholdMs", threshold}};
}

// GoogleTest builds a new fixture for every test, so registrations, the toggle flag and poisoned
// locks never carry over. Member order matters: `fakes` is built on `app`, and members are
// destroyed in reverse, so it goes before the app, and the app before the backend it points to.
class HotkeyCommands : public ::testing::Test {
  protected:
    void SetUp() override { app.set_backend(&backend); }

    Outcome call(const std::string& name, Json args = Json::object()) {
        return db::testing::call_command(app, name, std::move(args));
    }
    // The commands take their settings under the argument name `config`, the same name that the
    // refusal texts quote.
    Outcome with_config(const std::string& name, Json value) { return call(name, Json{{"config", value}}); }

    test::LogCapture logs;
    test::FakeBackend backend;
    framework::App app;
    test::FakeHotkeyServices fakes{app};
};

TEST_F(HotkeyCommands, DefaultsBeforeAnyRegistrationAndAfterOne) {
    EXPECT_EQ(call("hotkey_get_config"), ok(k_insert_default));
    EXPECT_EQ(call("notes_hotkey_get_config"), ok(k_notes_default));
    EXPECT_EQ(call("hotkey_is_registered"), ok("false"));
    EXPECT_EQ(call("notes_hotkey_is_registered"), ok("false"));
    EXPECT_EQ(call("hotkey_is_toggle_recording"), ok("false"));
    // The second round asks for the defaults after both registrations, which shows that they don't
    // follow the current configuration.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(call("hotkey_get_default"), ok(k_insert_default));
        EXPECT_EQ(call("notes_hotkey_get_default"), ok(k_notes_default));
        ASSERT_EQ(with_config("hotkey_register", config("Ctrl+Shift+F7", false, 250)), ok("null"));
        // A threshold of 0 is accepted even with double tap on.
        ASSERT_EQ(with_config("notes_hotkey_register", config("Alt+N", true, 0)), ok("null"));
    }
    EXPECT_EQ(call("hotkey_get_config"),
              ok(R"({"hotkey":"Ctrl+Shift+F7","doubleTapEnabled":false,"doubleTapThresholdMs":250})"));
}

TEST_F(HotkeyCommands, ConfigReaderRefusesBeforeTheBodyRuns) {
    // A known chord is registered first, so each refusal can be checked for leaving both the
    // registry and the configuration alone.
    ASSERT_EQ(with_config("hotkey_register", config("Insert")), ok("null"));
    const std::string prefix = "invalid args `config` for command `hotkey_register`: ";
    // An empty `reason` means that only the prefix is checked. With several fields missing the
    // first in field order is named, so an empty object reports `hotkey`. A threshold of 300.0 is
    // refused although it is whole, because it arrives as a floating-point number.
    struct Case {
        const char* name;
        Json value;
        std::string reason;
    } cases[] = {
        {"no hotkey", Json{{"doubleTapEnabled", true}, {"doubleTapThresholdMs", 300}}, "missing field `hotkey`"},
        {"no doubleTapEnabled", Json{{"hotkey", "F8"}, {"doubleTapThresholdMs", 300}},
         "missing field `doubleTapEnabled`"},
        {"no threshold", Json{{"hotkey", "F8"}, {"doubleTapEnabled", true}}, "missing field `doubleTapThresholdMs`"},
        {"nothing", Json::object(), "missing field `hotkey`"},
        {"negative threshold", with(config("F8", true, 0), Json{{"doubleTapThresholdMs", -1}}), ""},
        {"fractional threshold", with(config("F8", true, 0), Json{{"doubleTapThresholdMs", 300.5}}), ""},
        {"threshold 300.0", with(config("F8", true, 0), Json{{"doubleTapThresholdMs", 300.0}}), ""},
        {"threshold as text", with(config("F8", true, 0), Json{{"doubleTapThresholdMs", "300"}}), ""},
        {"null flag", with(config("F8", true, 0), Json{{"doubleTapEnabled", nullptr}}), ""},
        {"short array", Json::array({"F8", true}), ""},
        {"long array", Json::array({"F8", true, 300, 1}), ""},
        {"a number", Json(5), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = with_config("hotkey_register", c.value);
        // Must stop the test here on an unexpected success, since the next lines dereference the
        // error.
        ASSERT_TRUE(got.err) << got;
        EXPECT_TRUE(got.err->starts_with(prefix)) << *got.err;
        if (!c.reason.empty()) {
            EXPECT_EQ(*got.err, prefix + c.reason);
        }
        EXPECT_EQ(fakes.registry->registered(), std::vector<std::string>{"Insert"});
        EXPECT_EQ(call("hotkey_get_config"), ok(k_insert_default));
    }
    EXPECT_NE(with_config("hotkey_register", Json(5)).err->find("struct HotkeyConfig"), std::string::npos);

    // The array form in field order, and extra keys ignored.
    EXPECT_EQ(with_config("hotkey_register", Json::array({"F8", false, 120})), ok("null"));
    // The array's three places became hotkey, double-tap flag and threshold, in that order.
    EXPECT_EQ(call("hotkey_get_config"), ok(R"({"hotkey":"F8","doubleTapEnabled":false,"doubleTapThresholdMs":120})"));
    // 18446744073709551615 is the largest unsigned 64-bit value; reading it back exactly shows
    // that it never passes through a signed or floating-point number.
    EXPECT_EQ(with_config("hotkey_register", with(config("F9", true, 18446744073709551615ull), Json{{"extra", 1}})),
              ok("null"));
    EXPECT_EQ(call("hotkey_get_config"),
              ok(R"({"hotkey":"F9","doubleTapEnabled":true,"doubleTapThresholdMs":18446744073709551615})"));
}

TEST_F(HotkeyCommands, RegistrationStatesAfterEachOutcome) {
    auto& registry = *fakes.registry;
    // Registering the same chord again releases it first.
    ASSERT_EQ(with_config("hotkey_register", config("Insert")), ok("null"));
    // Lower case names the same chord: the registry sees "Insert" both times, while the
    // configuration keeps the text as given, "insert".
    ASSERT_EQ(with_config("hotkey_register", config("insert")), ok("null"));
    EXPECT_EQ(registry.calls, (std::vector<std::string>{"register Insert", "unregister Insert", "register Insert"}));

    // A parse error leaves the earlier chord registered.
    EXPECT_EQ(with_config("hotkey_register", config("Ctrl+Foo")), err("Unknown key: foo"));
    // Registering parses the new text before it releases anything, so a typing error costs the
    // user nothing.
    EXPECT_EQ(call("hotkey_is_registered"), ok("true"));
    EXPECT_EQ(registry.registered(), std::vector<std::string>{"Insert"});

    // An update with a parse error has already released it.
    EXPECT_EQ(with_config("hotkey_update_config", config("")), err("Empty hotkey string"));
    // Updating releases first and parses afterwards, so the same kind of error leaves no chord at
    // all. The stored configuration still holds the last accepted one.
    EXPECT_EQ(call("hotkey_is_registered"), ok("false"));
    EXPECT_TRUE(registry.registered().empty());
    EXPECT_EQ(call("hotkey_get_config"), ok(R"({"hotkey":"insert","doubleTapEnabled":true,"doubleTapThresholdMs":300})"));

    // A chord the plug-in refuses: the earlier one released, the configuration unchanged.
    ASSERT_EQ(with_config("hotkey_update_config", config("F8", false, 100)), ok("null"));
    // Refusals are keyed by the registry's own spelling: "Ctrl+Alt+J" arrives there as
    // "Control+Alt+KeyJ".
    registry.refused["Control+Alt+KeyJ"] = "Shortcut Control+Alt+KeyJ is already taken by another application";
    EXPECT_EQ(with_config("hotkey_register", config("Ctrl+Alt+J")),
              err("Failed to register shortcut: Shortcut Control+Alt+KeyJ is already taken by another application"));
    // F8 was released before the refused attempt and is not put back. The configuration still
    // names it, so a stored hotkey does not prove that one is registered.
    EXPECT_EQ(call("hotkey_is_registered"), ok("false"));
    EXPECT_EQ(call("hotkey_get_config"), ok(R"({"hotkey":"F8","doubleTapEnabled":false,"doubleTapThresholdMs":100})"));

    // Notes: its own texts and log; an unregistration the plug-in refuses keeps the chord.
    registry.refused["Control+Alt+KeyJ"] = "taken";
    EXPECT_EQ(with_config("notes_hotkey_register", config("Ctrl+Alt+J")),
              err("Failed to register notes shortcut: taken"));
    ASSERT_EQ(with_config("notes_hotkey_update_config", config("Alt+F", false)), ok("null"));
    EXPECT_EQ(logs.with_message("Registered global notes hotkey: Alt+F").size(), 1u);
    registry.refuse_unregister = true;
    EXPECT_EQ(call("notes_hotkey_unregister"), err("Failed to unregister notes shortcut: unregister refused"));
    // The failed call must not forget the chord, or the retry below would have nothing to release.
    EXPECT_EQ(call("notes_hotkey_is_registered"), ok("true"));
    registry.refuse_unregister = false;
    EXPECT_EQ(call("notes_hotkey_unregister"), ok("null"));
    EXPECT_EQ(call("notes_hotkey_is_registered"), ok("false"));
    // Exactly one entry, although two calls were made: the refused one logs no success.
    EXPECT_EQ(logs.with_message("Unregistered notes global hotkey").size(), 1u);

    // Nothing registered: success, nothing logged.
    logs.clear();
    // The main hotkey is already free after the refused registration above, and the notes one was
    // just released.
    EXPECT_EQ(call("hotkey_unregister"), ok("null"));
    EXPECT_EQ(call("notes_hotkey_unregister"), ok("null"));
    EXPECT_TRUE(logs.with_message("Unregistered global hotkey").empty());
    EXPECT_TRUE(logs.with_message("Unregistered notes global hotkey").empty());
}

TEST_F(HotkeyCommands, ToggleFlagIsClearedByResetAndByNothingElse) {
    ASSERT_EQ(with_config("hotkey_register", config("F8")), ok("null"));
    // A double tap through the registered handler sets the flag.
    for (auto state : {ShortcutState::Pressed, ShortcutState::Released, ShortcutState::Pressed})
        fakes.registry->send("F8", state);
    // Press, release and press again within the threshold count as a double tap, which the default
    // of config() enables.
    EXPECT_EQ(call("hotkey_is_toggle_recording"), ok("true"));
    ASSERT_EQ(with_config("hotkey_update_config", config("F9")), ok("null"));
    // Swapping F8 for F9 replaces the chord but leaves a running toggle recording marked as
    // running.
    EXPECT_EQ(call("hotkey_is_toggle_recording"), ok("true"));
    EXPECT_EQ(call("hotkey_reset_toggle"), ok("null"));
    EXPECT_EQ(call("hotkey_reset_toggle"), ok("null"));
    EXPECT_EQ(call("hotkey_is_toggle_recording"), ok("false"));
    // The second reset finds the flag already clear, yet succeeds and logs like the first.
    EXPECT_EQ(logs.with_message("Toggle recording reset").size(), 2u);
}

TEST_F(HotkeyCommands, PoisonedLocks) {
    ASSERT_EQ(with_config("hotkey_register", config("F8")), ok("null"));
    // Each function throws while it holds the lock, so unwinding releases the lock during an
    // exception and marks it poisoned. The plus sign turns both lambdas into plain function
    // pointers, giving the list a single element type.
    for (auto poison : {+[](framework::App& a) { auto l = a.states().get<HotkeyStateWrapper>()->lock(); throw 1; },
                        +[](framework::App& a) { auto l = a.states().get<NotesHotkeyStateWrapper>()->lock(); throw 1; }}) {
        try {
            poison(app);
        } catch (int) {
        }
    }
    const auto poisoned = err("poisoned lock: another task failed inside");
    for (const char* prefix : {"hotkey_", "notes_hotkey_"}) {
        SCOPED_TRACE(prefix);
        const std::string p = prefix;
        EXPECT_EQ(with_config(p + "register", config("F10")), poisoned);
        EXPECT_EQ(with_config(p + "update_config", config("F10")), poisoned);
        EXPECT_EQ(call(p + "unregister"), poisoned);
        EXPECT_EQ(call(p + "get_config"), poisoned);
        // This query has no error to report and answers false, even though the registry still
        // holds F8.
        EXPECT_EQ(call(p + "is_registered"), ok("false"));
        // The hotkey text is parsed before the lock is taken, so a bad key name is reported ahead
        // of the poisoned state.
        EXPECT_EQ(with_config(p + "register", config("Nope")), err("Unknown key: nope"));
    }
    EXPECT_EQ(call("hotkey_is_toggle_recording"), ok("false"));
    // The reset reports success on a poisoned state but skips its work, as the missing log entry
    // shows.
    EXPECT_EQ(call("hotkey_reset_toggle"), ok("null"));
    EXPECT_TRUE(logs.with_message("Toggle recording reset").empty());
    // The handlers stay silent on a poisoned state.
    fakes.registry->send("F8", ShortcutState::Pressed);
    EXPECT_TRUE(backend.events.empty());
    // None of the failed calls reached the registry: F8 was not released and F10 was never added.
    EXPECT_EQ(fakes.registry->registered(), std::vector<std::string>{"F8"});
}

}  // namespace
}  // namespace voxlane::hotkey
