#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tools/ipc_client.h"

namespace {

using voxlane::testing::IpcClient;

class IpcDriverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("voxlane-ipc-test-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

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
    ipc.close_input();
    ASSERT_TRUE(ipc.wait_exit(std::chrono::seconds(30)));
    EXPECT_EQ(ipc.exit_code(), 0);
}

TEST_F(IpcDriverTest, RunsTheProgramsSetUpWithItsLog) {
    IpcClient ipc(env());
    EXPECT_TRUE(ipc.wait_for_stderr("Transcription API URL: ")) << ipc.stderr_text();
    EXPECT_EQ(ipc.call("no_such_command").err, "Command no_such_command not found");
}

}  // namespace
