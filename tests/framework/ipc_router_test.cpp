// Where a page's call ends up and which reply it gets, without a display.
#include "framework/ipc_router.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/app.h"

namespace fw = voxlane::framework;

namespace {

// Offers the three ways a plugin can end a call: a reply that repeats what it was given, an
// exception, and declining with false.
class EchoPlugin final : public fw::Plugin {
  public:
    std::string_view name() const override { return "clip"; }
    bool handle(fw::App&, const fw::Invocation& call, const fw::Reply& reply) override {
        if (call.command == "write") {
            reply.ok({{"window", call.window}, {"command", call.command}});
            return true;
        }
        // The router is expected to turn the exception into an error reply with this very text, as
        // the table's "explode" row checks.
        if (call.command == "explode") throw std::runtime_error("clipboard is gone");
        return false;
    }
};

// A result is kept as JSON text, so a string result includes its quotes: the reply "hello main" is
// compared as "\"hello main\"". Error text is kept plain.
struct Outcome {
    bool ok = false;
    std::string text;  // the JSON text of the result, or the error text
};

// Routes calls through a real App with one plugin, one handler for own commands and one built-in
// group, and catches the reply in an Outcome.
class RouterTest : public ::testing::Test {
  protected:
    RouterTest() {
        fw::Context ctx;
        // "ghost" is allowed though no plugin has that name, and "nobody" is not allowed. The two
        // rows using them keep "not found" apart from "not allowed": the permission is decided
        // first, and only an allowed call can turn out to have no taker.
        ctx.permission_check = [](std::string_view window, std::string_view origin, std::string_view plugin,
                                  std::string_view command) {
            return window == "main" && origin == "app://localhost" &&
                   ((plugin == "clip" && command != "forbidden") || plugin == "app" || plugin == "ghost");
        };
        app.set_context(std::move(ctx));
        app.add_plugin(std::make_unique<EchoPlugin>());
    }

    // Makes one call and returns its reply. The call has to be answered by the time the inner
    // block ends, since the callback writes to a local variable.
    Outcome call(std::string command, std::string window = "main", std::string origin = "app://localhost") {
        // Declared outside the block on purpose. When nobody answers, the error is sent as the
        // last copy of the reply is destroyed, which happens at the closing brace, so the outcome
        // can be read only after it.
        std::optional<Outcome> out;
        {
            fw::Reply reply(nullptr, [&](std::expected<std::string, std::string> r) {
                out = r ? Outcome{true, *r} : Outcome{false, r.error()};
            });
            fw::CallRoute route{app, &handler,
                                [](std::string_view group, const fw::Invocation& c, const fw::Reply& r) {
                                    // Takes just the "version" command of the "app" group.
                                    // Returning false for "name" is what leads to the "not found"
                                    // reply in the table.
                                    if (group != "app" || c.command != "version") return false;
                                    r.ok("9.9.9");
                                    return true;
                                },
                                origin};
            fw::route_call(route, fw::Invocation{window, command, fw::Json::object(), false}, reply);
        }
        // An empty value means that not even the dropped reply reported back. The default Outcome
        // then lets the remaining rows run instead of dereferencing nothing.
        EXPECT_TRUE(out.has_value()) << command;
        return out.value_or(Outcome{});
    }

    fw::App app;
    // Stands for the program's own commands, with one each for a normal reply, a taken call
    // without a reply, and an exception.
    fw::CommandHandler handler = [](fw::App&, const fw::Invocation& c, const fw::Reply& r) {
        if (c.command == "greet") return r.ok("hello " + c.window), true;
        if (c.command == "later") return true;  // keeps no copy: the reply is dropped unsent
        if (c.command == "throws") throw std::runtime_error("disk on fire");
        return false;
    };
};

// The command is matched exactly. "Greet" is unknown because of its capital, and "greet " because
// of its trailing blank, which is why that error text has two blanks before "not found".
TEST_F(RouterTest, EveryCallGetsExactlyTheExpectedReply) {
    struct Case {
        std::string command, window, origin;
        bool ok;
        std::string text;
    } cases[] = {
        {"greet", "main", "app://localhost", true, R"("hello main")"},
        // Own commands are never checked against the permission table.
        {"greet", "other", "http://evil.example", true, R"("hello other")"},
        {"Greet", "main", "app://localhost", false, "Command Greet not found"},
        {"greet ", "main", "app://localhost", false, "Command greet  not found"},
        {"later", "main", "app://localhost", false, "Command did not reply"},
        {"throws", "main", "app://localhost", false, "disk on fire"},
        {"plugin:clip|write", "main", "app://localhost", true, R"({"command":"write","window":"main"})"},
        {"plugin:clip|write", "overlay", "app://localhost", false,
         "Command plugin:clip|write not allowed by ACL"},
        {"plugin:clip|write", "main", "http://evil.example", false,
         "Command plugin:clip|write not allowed by ACL"},
        {"plugin:clip|forbidden", "main", "app://localhost", false,
         "Command plugin:clip|forbidden not allowed by ACL"},
        {"plugin:clip|unknown", "main", "app://localhost", false, "Command plugin:clip|unknown not found"},
        {"plugin:clip|explode", "main", "app://localhost", false, "clipboard is gone"},
        {"plugin:ghost|anything", "main", "app://localhost", false,
         "Command plugin:ghost|anything not found"},
        {"plugin:nobody|x", "main", "app://localhost", false, "Command plugin:nobody|x not allowed by ACL"},
        {"plugin:app|version", "main", "app://localhost", true, R"("9.9.9")"},
        {"plugin:app|name", "main", "app://localhost", false, "Command plugin:app|name not found"},
    };
    // All rows share one App, so a row that throws or drops its reply must leave the router fit
    // for the next one.
    for (const auto& c : cases) {
        auto got = call(c.command, c.window, c.origin);
        EXPECT_EQ(got.ok, c.ok) << c.command << " from " << c.window;
        EXPECT_EQ(got.text, c.text) << c.command << " from " << c.window;
    }
}

TEST_F(RouterTest, PluginCallsAreRefusedWithoutAPermissionCheck) {
    // Replaces the whole context, and with it the check set by the fixture; the plugin stays
    // registered. The same call succeeds in the table above, so the missing check is the only
    // cause of the refusal.
    app.set_context(fw::Context{});
    auto got = call("plugin:clip|write");
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.text, "Command plugin:clip|write not allowed by ACL");
}

// The event group as the desktop offers it; what it is handed is delivered.
class PageEventGate : public ::testing::Test {
  protected:
    // The permission check lets the event group through for every window, so a refusal in these
    // tests comes from the event check, which allows each window a single event name.
    PageEventGate() {
        fw::Context ctx;
        ctx.permission_check = [](std::string_view, std::string_view, std::string_view plugin,
                                  std::string_view) { return plugin == "event"; };
        ctx.page_event_check = [](std::string_view window, std::string_view event) {
            return (window == "main" && event == "overlay:toast") ||
                   (window == "overlay" && event == "overlay:ready");
        };
        app.set_context(std::move(ctx));
    }

    // Like the call above, but with arguments and without a handler for own commands, since every
    // command used here names the event group.
    Outcome call(std::string window, std::string command, fw::Json args) {
        std::optional<Outcome> out;
        {
            fw::Reply reply(nullptr, [&](std::expected<std::string, std::string> r) {
                out = r ? Outcome{true, *r} : Outcome{false, r.error()};
            });
            fw::CallRoute route{
                app, nullptr, [this](std::string_view group, const fw::Invocation& c, const fw::Reply& r) {
                    if (group != "event") return false;
                    // A call without an event name gives the empty string, which is not a valid
                    // name and is refused on the next line.
                    auto event = c.args.value("event", std::string());
                    if (!fw::App::is_valid_event_name(event))
                        return r.err("Event name must be letters, digits, '-', '/', ':' or '_'"), true;
                    // Only sending counts as a delivery. Other commands, such as "listen", are
                    // answered with null but leave no trace in the list.
                    if (c.command == "emit" || c.command == "emit_to") delivered.push_back(event);
                    r.ok(nullptr);
                    return true;
                }};
            fw::route_call(route, fw::Invocation{window, command, std::move(args), false}, reply);
        }
        EXPECT_TRUE(out.has_value()) << command;
        return out.value_or(Outcome{});
    }

    fw::App app;
    // Names that reached the event group to be sent, in order. The table test empties it before
    // each row, so one row's delivery cannot hide the lack of another's.
    std::vector<std::string> delivered;
};

// The same name can be right for one window and wrong for the other: "overlay:ready" passes from
// the overlay and is refused from main. Both ways of sending are tried, as a gate on "emit" alone
// would leave "emit_to" open.
TEST_F(PageEventGate, OnlyTheWindowsOwnEventsAreSentAndTheRestIsRefusedUndelivered) {
    struct Case {
        std::string window, command, event;
        bool ok;
        std::string text;
    } cases[] = {
        {"main", "plugin:event|emit", "overlay:toast", true, "null"},
        {"main", "plugin:event|emit_to", "overlay:toast", true, "null"},
        {"overlay", "plugin:event|emit", "overlay:ready", true, "null"},
        {"main", "plugin:event|emit", "hotkey-down", false, "Event hotkey-down not allowed by ACL"},
        {"main", "plugin:event|emit_to", "hotkey-down", false, "Event hotkey-down not allowed by ACL"},
        {"main", "plugin:event|emit", "overlay:ready", false, "Event overlay:ready not allowed by ACL"},
        {"overlay", "plugin:event|emit_to", "overlay:toast", false, "Event overlay:toast not allowed by ACL"},
        // A name that is no event name at all keeps its own refusal.
        {"main", "plugin:event|emit", "bad name", false,
         "Event name must be letters, digits, '-', '/', ':' or '_'"},
    };
    for (const auto& c : cases) {
        delivered.clear();
        auto got = call(c.window, c.command, {{"event", c.event}, {"target", "overlay"}, {"payload", 1}});
        EXPECT_EQ(got.ok, c.ok) << c.command << " " << c.event << " from " << c.window;
        EXPECT_EQ(got.text, c.text) << c.command << " " << c.event << " from " << c.window;
        // The reply alone would not show that a refused event was held back, so the list is
        // compared too: exactly the one name when allowed, nothing when refused.
        EXPECT_EQ(delivered, c.ok ? std::vector<std::string>{c.event} : std::vector<std::string>{})
            << c.event;
    }
    // Native emits do not pass through the gate.
    std::vector<fw::Json> native;
    // This name was refused to the main page above, yet native code may send it. The listener has
    // to run before emit returns, because the result is compared straight away.
    app.listen("hotkey-down", [&](const fw::Json& p) { native.push_back(p); });
    app.emit("hotkey-down", 7);
    EXPECT_EQ(native, std::vector<fw::Json>{7});
}

TEST_F(PageEventGate, WithoutACheckNoPageEventIsSent) {
    // Works on a copy of the fixture's context, so the permission check stays in place. That is
    // why the refusal reads "Event ... not allowed" and not "Command ... not allowed".
    auto ctx = app.context();
    ctx.page_event_check = nullptr;
    app.set_context(std::move(ctx));
    auto got = call("main", "plugin:event|emit", {{"event", "overlay:toast"}});
    EXPECT_EQ(got.text, "Event overlay:toast not allowed by ACL");
    EXPECT_TRUE(delivered.empty());
    // Listening needs no check.
    EXPECT_TRUE(call("main", "plugin:event|listen", {{"event", "hotkey-down"}}).ok);
}

TEST(SenderGate, OnlyOurTopFrameBridgeOnOurOriginIsTrusted) {
    struct Case {
        bool own, token;
        std::string uri;
        bool trusted;
    } cases[] = {
        {true, true, "app://localhost/index.html", true},
        {true, true, "app://localhost/", true},
        {true, true, "app://localhost", true},
        {true, true, "app://localhost?x=1", true},
        {true, false, "app://localhost/index.html", false},  // a sub-frame or a page without the bridge
        {false, true, "app://localhost/index.html", false},  // a webview that is not one of ours
        {true, true, "https://example.com/", false},
        {true, true, "app://localhost.evil.example/", false},
        {true, true, "app://localhost:8080/", false},
        {true, true, "app://other/index.html", false},
        {true, true, "about:blank", false},
        {true, true, "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fw::is_trusted_sender(c.own, c.token, c.uri), c.trusted)
            << c.uri << " own=" << c.own << " token=" << c.token;
}

// A message that does not parse as a whole still names its sender's token and its command when the
// head the bridge writes first is intact.
TEST(CallHead, IsReadFromTheFrontOfAMessageThatDoesNotParse) {
    // 300 arrays inside each other, with every bracket closed. The message built from it is
    // well-formed, so its depth is what sets it apart from an ordinary call.
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    struct Case {
        std::string message;
        std::optional<fw::CallHead> head;
    };
    // Escapes in the command are undone, and half of a surrogate pair becomes the replacement
    // character U+FFFD, the bytes EF BF BD. The head must have the token first, no blank between
    // the members, and both values as closed strings; otherwise there is no head at all.
    const Case cases[] = {
        {R"({"t":"tok","c":"db_get_setting","a":)" + deep + "}", fw::CallHead{"tok", "db_get_setting"}},
        {R"({"t":"tok","c":"say \"hi\"\\","a":{)", fw::CallHead{"tok", "say \"hi\"\\"}},
        {R"({"t":"tok","c":"cut \ud83d","a":{)", fw::CallHead{"tok", "cut \xEF\xBF\xBD"}},
        {R"({"c":"db_get_setting","t":"tok","a":{)", std::nullopt},
        {R"({"t":"tok", "c":"x","a":{)", std::nullopt},
        {R"({"t":"tok","c":"never closed)", std::nullopt},
        {R"({"t":5,"c":"x"})", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto head = fw::read_call_head(c.message);
        // Fatal, as the lines below dereference both sides once one is known to be present. The
        // message is cut to 60 characters because the first one is more than 600 long.
        ASSERT_EQ(head.has_value(), c.head.has_value()) << c.message.substr(0, 60);
        if (!head) continue;
        EXPECT_EQ(head->token, c.head->token);
        EXPECT_EQ(head->command, c.head->command);
    }
}

TEST(AppEvents, InvalidNamesAreDroppedAndValidOnesReachNativeListeners) {
    fw::App app;
    std::vector<std::string> seen;
    // The name uses each of the four punctuation marks that are allowed, along with letters and a
    // digit.
    app.listen("a-b/c:d_1", [&](const fw::Json& p) { seen.push_back(p.dump()); });
    app.emit("a-b/c:d_1", {{"x", 1}});
    app.emit("a b", 1);
    app.emit("", 1);
    app.emit("caf\xc3\xa9", 1);
    // Exactly one entry: the valid event arrived, and the three invalid ones neither reached the
    // listener nor stopped the program.
    EXPECT_EQ(seen, std::vector<std::string>{R"({"x":1})"});
    // "caf\xc3\xa9" ends in a letter outside ASCII, encoded as two bytes, and does not count as
    // letters here.
    for (std::string_view bad : {"a b", "", "x.y", "x;y", "caf\xc3\xa9"})
        EXPECT_FALSE(fw::App::is_valid_event_name(bad));
}

TEST(AppWindowEvents, CloseIsPreventedOnlyWhenAHandlerAsks) {
    fw::App app;
    int calls = 0;
    // Answers true to close requests only, and counts every event it is given, whatever the
    // answer.
    app.on_window_event("main", [&](const fw::WindowEvent& e) {
        ++calls;
        return e.kind == fw::WindowEvent::Kind::CloseRequested;
    });
    EXPECT_TRUE(app.dispatch_window_event("main", {fw::WindowEvent::Kind::CloseRequested}));
    // The handler does run for this one, but its false leaves the event unprevented.
    EXPECT_FALSE(app.dispatch_window_event("main", {fw::WindowEvent::Kind::Focused, true}));
    // No handler is registered for "overlay", so nothing prevents its close and the count stays at
    // the two events sent to "main".
    EXPECT_FALSE(app.dispatch_window_event("overlay", {fw::WindowEvent::Kind::CloseRequested}));
    EXPECT_EQ(calls, 2);
}

}  // namespace
