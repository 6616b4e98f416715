/*
 * Drives the program from outside through `IpcClient`: one JSON line per call, one reply per line,
 * plus its log, its events and its exit code. Each test starts its own client on a private data
 * directory, so settings stored by one test are not seen by another. Together the tests cover
 * malformed and too deeply nested lines, the start-up log and the program's own commands. Closing
 * the input is what ends the process normally.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tools/ipc_client.h"

namespace {

using voxlane::testing::IpcClient;

class IpcDriverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep runs side by side apart. A directory left over
        // from an earlier run with the same id is removed first, so the data starts empty.
        m_dir = std::filesystem::temp_directory_path() /
                ("voxlane-ipc-test-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    // Runs after the test body, when the client local to it has already been destroyed.
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Points both the data directory and the home directory into the test's own folder, so stored
    // settings stay out of the user's real ones.
    IpcClient::Env env() const {
        return {{"XDG_DATA_HOME", (m_dir / "data").string()}, {"HOME", m_dir.string()}};
    }

    std::filesystem::path m_dir;
};

TEST_F(IpcDriverTest, AnswersEveryLineInOrder) {
    IpcClient ipc(env());
    struct Case {
        std::string line;
        std::string err;
    };
    // A missing `args` is fine, since `Show_Overlay` gets as far as the name lookup. The trailing
    // space in `show_overlay ` is kept, which gives two spaces in the error. Plugin names get the
    // ACL text, and a line that is not a proper call is answered and does not end the process.
    const Case cases[] = {
        {R"({"cmd":"no_such_command","args":{}})", "Command no_such_command not found"},
        {R"({"cmd":"Show_Overlay"})", "Command Show_Overlay not found"},
        {R"({"cmd":"show_overlay ","window":"overlay"})", "Command show_overlay  not found"},
        {R"({"cmd":"plugin:clipboard|read_text"})", "Command plugin:clipboard|read_text not allowed by ACL"},
        {R"(not json)", "voxlane-ipc: a call is an object with a string \"cmd\""},
        {R"({"cmd":5})", "voxlane-ipc: a call is an object with a string \"cmd\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto reply = ipc.call_raw(c.line);
        EXPECT_EQ(reply.text, std::nullopt);
        EXPECT_EQ(reply.err, c.err);
    }
    // End of input is the signal to stop; the process must then leave by itself with code 0.
    ipc.close_input();
    ASSERT_TRUE(ipc.wait_exit(std::chrono::seconds(30)));
    EXPECT_EQ(ipc.exit_code(), 0);
}

// A call nested too deep is refused before anything walks it, and the driver goes on answering.
TEST_F(IpcDriverTest, RefusesCallsNestedTooDeepAndAnswersTheNext) {
    IpcClient ipc(env());
    // The call object and `args` add two levels around the brackets: 254 brackets make 256 levels
    // and pass, 255 make 257 and are refused.
    auto call_with = [](std::size_t depth) {
        return R"({"cmd":"db_get_setting","args":{"key":"theme","unused":)" + std::string(depth, '[') +
               std::string(depth, ']') + "}}";
    };
    const std::string refused = "voxlane-ipc: the call is nested deeper than 256 levels";
    struct Case {
        std::string line;
        std::optional<std::string> ok;
        std::optional<std::string> err;
    };
    // The accepted call answers `null` because no theme was stored in this fresh directory. The
    // nested value sits under a key the command does not ask for, so only its depth matters.
    const Case cases[] = {
        {call_with(100000), std::nullopt, refused},
        {call_with(255), std::nullopt, refused},
        {call_with(254), "null", std::nullopt},
    };
    for (const auto& c : cases) {
        // Traces the length only, as the longest line holds 200000 brackets.
        SCOPED_TRACE(c.line.size());
        auto reply = ipc.call_raw(c.line);
        EXPECT_EQ(reply.text, c.ok);
        EXPECT_EQ(reply.err, c.err);
    }
    // An ordinary call after the refusals shows that replies still match their lines.
    EXPECT_EQ(ipc.call("no_such_command").err, "Command no_such_command not found");
    ipc.close_input();
    ASSERT_TRUE(ipc.wait_exit(std::chrono::seconds(30)));
    EXPECT_EQ(ipc.exit_code(), 0);
}

TEST_F(IpcDriverTest, RunsTheProgramsSetUpWithItsLog) {
    IpcClient ipc(env());
    // This text appears in the log during set-up, so seeing it shows that the set-up ran and that
    // its log goes to the error stream.
    EXPECT_TRUE(ipc.wait_for_stderr("Transcription API URL: ")) << ipc.stderr_text();
    EXPECT_EQ(ipc.call("no_such_command").err, "Command no_such_command not found");
}

// The program's own commands through the real set-up: the texts the pages see, byte for byte.
TEST_F(IpcDriverTest, ProgramCommandsFollowTheDispatcherRules) {
    IpcClient ipc(env());
    struct Case {
        std::string cmd;
        std::string args;
        std::optional<std::string> ok;
        std::optional<std::string> err;
    };
    // The order matters: `db_set_setting` stores the theme that the following reads return. Before
    // it, `theme` would read as `null`.
    const Case cases[] = {
        {"app_set_menu_bar_visibility", R"({"visible":"yes"})", std::nullopt,
         "invalid args `visible` for command `app_set_menu_bar_visibility`: invalid type: string \"yes\", "
         "expected a boolean"},
        {"app_set_menu_bar_visibility", R"({})", std::nullopt,
         "invalid args `visible` for command `app_set_menu_bar_visibility`: command "
         "app_set_menu_bar_visibility "
         "missing required key visible"},
        {"app_set_menu_bar_visibility", R"({"visible":true,"extra":[1]})", "null", std::nullopt},
        {"Show_Overlay", R"({})", std::nullopt, "Command Show_Overlay not found"},
        {"show_overlay ", R"({})", std::nullopt, "Command show_overlay  not found"},
        {"db_set_setting", R"({"key":"theme","value":"dark"})", "null", std::nullopt},
        {"db_get_setting", R"({"key":"theme"})", "\"dark\"", std::nullopt},
        {"db_get_setting", R"({"key":"theme","unused":null})", "\"dark\"", std::nullopt},
        {"db_get_setting", R"({"key":null})", std::nullopt,
         "invalid args `key` for command `db_get_setting`: invalid type: null, expected a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd + " " + c.args);
        auto reply = ipc.call(c.cmd, nlohmann::json::parse(c.args));
        EXPECT_EQ(reply.text, c.ok);
        EXPECT_EQ(reply.err, c.err);
    }
    // A record list keeps each record's keys in field order on the way out.
    auto all = ipc.call("db_get_all_settings");
    ASSERT_TRUE(all.ok()) << *all.err;
    // Only the start is compared, up to the opening quote of `updated_at`, because the time
    // differs on each run.
    EXPECT_TRUE(all.text->starts_with(R"([{"key":"theme","value":"dark","updated_at":")")) << *all.text;

    const auto events = ipc.events();
    // Three visibility calls were made, but the two refused for their arguments must not send an
    // event, which leaves the one with `true`.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "menu-bar-visibility-changed");
    EXPECT_EQ(events[0].payload, nlohmann::json(true));
}

}  // namespace
