// The commands through voxlane-ipc: the program's own set-up, dispatcher and log, without windows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/ipc_client.h"

namespace {

using voxlane::testing::IpcClient;
namespace fs = std::filesystem;

class WindowCommandsIpc : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("voxlane-window-ipc-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "config");
        std::ofstream(m_dir / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    IpcClient::Env env() const {
        return {{"XDG_DATA_HOME", (m_dir / "data").string()},
                {"XDG_CONFIG_HOME", (m_dir / "config").string()},
                {"HOME", m_dir.string()},
                {"VOXLANE_LOG", "trace"}};
    }

    fs::path m_dir;
};

TEST_F(WindowCommandsIpc, WindowCommandsWithoutWindows) {
    IpcClient ipc(env());
    const std::pair<const char*, nlohmann::json> calls[] = {
        {"show_overlay", nlohmann::json::object()},
        {"hide_overlay", nlohmann::json::object()},
        {"set_overlay_position", {{"x", -5000}, {"y", 0}}},
        {"get_overlay_size", nlohmann::json::object()},
        {"resize_overlay", {{"width", 500}, {"height", 200}}},
    };
    for (const auto& [name, args] : calls)
        EXPECT_EQ(ipc.call(name, args).err, "Overlay window not found") << name;
    EXPECT_EQ(ipc.call("focus_main_window").err, "Main window not found");
    EXPECT_EQ(ipc.call("app_get_visibility_config").text, R"({"showInDock":true,"showInMenuBar":true})");
}

TEST_F(WindowCommandsIpc, TokenNeverReachesTheLog) {
    // {"sub":"user-7","exp":1} with a recognisable signature.
    const std::string token = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1c2VyLTciLCJleHAiOjF9.VG9rZW5TaWduYXR1cmVYWVo";
    IpcClient ipc(env());
    EXPECT_EQ(ipc.call("auth_set_token", {{"token", token}}).text, "null");
    EXPECT_EQ(ipc.call("auth_is_authenticated").text, "true");
    EXPECT_EQ(ipc.call("auth_get_user_id").text, R"("user-7")");
    EXPECT_EQ(ipc.call("auth_set_token", {{"token", token.substr(0, token.rfind('.'))}}).text, "null");
    EXPECT_EQ(ipc.call("auth_get_user_id").text, "null");
    EXPECT_TRUE(ipc.wait_for_stderr("get_user_id: invalid JWT format"));
    EXPECT_EQ(ipc.call("auth_set_token", {{"token", nullptr}}).text, "null");
    EXPECT_EQ(ipc.call("auth_is_authenticated").text, "false");
    ipc.close_input();
    ASSERT_TRUE(ipc.wait_exit(std::chrono::seconds(30)));

    std::string log_file;
    for (auto& e : fs::recursive_directory_iterator(m_dir / "data"))
        if (e.path().filename() == "voxlane.log") {
            std::ifstream in(e.path());
            log_file.assign(std::istreambuf_iterator<char>(in), {});
        }
    EXPECT_FALSE(log_file.empty());
    for (const std::string& piece :
         {token.substr(0, 20), token.substr(21, 20), std::string("VG9rZW5TaWdu")}) {
        EXPECT_EQ(ipc.stderr_text().find(piece), std::string::npos) << piece;
        EXPECT_EQ(log_file.find(piece), std::string::npos) << piece;
    }
}

TEST_F(WindowCommandsIpc, VibeCodingSurvivesARestart) {
    {
        IpcClient ipc(env());
        EXPECT_EQ(ipc.call("get_vibe_coding_enabled").text, "true");  // no row yet
        EXPECT_EQ(ipc.call("set_vibe_coding_enabled", {{"enabled", false}}).text, "null");
        EXPECT_EQ(ipc.call("db_get_setting", {{"key", "vibe_coding_enabled"}}).text, R"("false")");
        EXPECT_EQ(ipc.call("db_set_setting", {{"key", "style_work"}, {"value", "excited"}}).text, "null");
        EXPECT_EQ(ipc.call("get_style_for_category", {{"category", "work"}}).text, R"("excited")");
        EXPECT_EQ(ipc.call("get_style_for_current_context").err, "No context captured");
    }
    IpcClient again(env());
    EXPECT_EQ(again.call("get_vibe_coding_enabled").text, "false");
}

TEST_F(WindowCommandsIpc, SavesIntoThePrivateDownloadsFolder) {
    IpcClient ipc(env());
    auto reply =
        ipc.call("save_audio_to_downloads", {{"bytes", nlohmann::json::array({82, 73, 70, 70, 0, 255})},
                                             {"filename", "../../voxlane-1a2b3c4d.wav"}});
    const fs::path expected = m_dir / "Downloads" / "voxlane-1a2b3c4d.wav";
    EXPECT_EQ(reply.value(), expected.string()) << reply.err.value_or("");
    std::ifstream in(expected, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("RIFF\0\xff", 6));
    EXPECT_TRUE(ipc.wait_for_stderr("Saved audio to Downloads: " + expected.string()));
    EXPECT_EQ(
        ipc.call("save_audio_to_downloads", {{"bytes", nlohmann::json::array()}, {"filename", "dir/"}}).err,
        "Failed to save audio: Is a directory");
}

}  // namespace
