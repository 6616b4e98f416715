// The process and warm-up commands through the program's command table.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "framework/app.h"
#include "shell/invoke_handler.h"

namespace voxlane::shell {
namespace {

// What a command answered. A JSON reply is kept as its dumped text, so a string keeps its quotes
// and an empty result reads null.
struct Outcome {
    bool handled = false;
    std::optional<std::string> ok;
    std::optional<std::string> err;
};

Outcome call(framework::App& app, std::string name, framework::Json args = framework::Json::object()) {
    // Built on the first call and shared by later ones; the app is passed to dispatch each time,
    // so every test can bring its own.
    static const auto table = build_command_table();
    Outcome out;
    // Both callbacks write into the local out, so a command must reply before dispatch returns for
    // its answer to be seen here.
    framework::Reply reply(
        [&](std::expected<framework::Json, std::string> r) {
            if (r)
                out.ok = r->dump();
            else
                out.err = r.error();
        },
        [&](std::expected<std::string, std::string> r) {
            if (r)
                out.ok = *r;
            else
                out.err = r.error();
        });
    out.handled = table.dispatch(app, framework::Invocation{"main", std::move(name), std::move(args)}, reply);
    return out;
}

TEST(ProcessCommands, GreetPutsTheNameInTheSlot) {
    framework::App app;
    struct Case {
        framework::Json args;
        std::optional<std::string> ok, err;
    } cases[] = {
        {{{"name", "Ana"}}, R"("Hello, Ana! Welcome to Voxlane.")", std::nullopt},
        {{{"name", ""}}, R"("Hello, ! Welcome to Voxlane.")", std::nullopt},
        {{{"name", "Zoë \"Z\""}}, R"("Hello, Zoë \"Z\"! Welcome to Voxlane.")", std::nullopt},
        {framework::Json::object(), std::nullopt,
         "invalid args `name` for command `greet`: command greet missing required key name"},
        {{{"name", 7}}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = call(app, "greet", c.args);
        EXPECT_TRUE(r.handled);
        if (c.ok) {
            EXPECT_EQ(r.ok, c.ok) << c.args.dump();
        } else if (c.err) {
            EXPECT_EQ(r.err, c.err) << c.args.dump();
        } else {
            // A case with neither ok nor err, such as the number 7 for name, must still fail; only
            // the start of its message is compared, not the reason that follows.
            ASSERT_TRUE(r.err) << c.args.dump();
            EXPECT_TRUE(r.err->starts_with("invalid args `name` for command `greet`: ")) << *r.err;
        }
    }
}

TEST(WarmupCommands, CompleteOnceTheSystemWarmupHasRun) {
    framework::App app;
    EXPECT_EQ(call(app, "warmup_is_complete").ok, "false");
    EXPECT_EQ(call(app, "warmup_trigger").ok, "null");
    // Warm-up may go on after the trigger has answered, so completion is polled every 10 ms. At
    // the 30 s limit the loop simply ends and the check after it fails the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (call(app, "warmup_is_complete").ok != "true" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(call(app, "warmup_is_complete").ok, "true");
    // Once complete it stays complete; a second trigger starts nothing.
    EXPECT_EQ(call(app, "warmup_trigger").ok, "null");
    EXPECT_EQ(call(app, "warmup_is_complete").ok, "true");
    // warmup_after_permissions is driven on the real program (process.test.mjs): here its detached
    // probe thread would still be talking to the sound server when the test process exits.
}

}  // namespace
}  // namespace voxlane::shell
