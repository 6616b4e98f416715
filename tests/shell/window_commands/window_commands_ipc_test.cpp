// The commands through voxlane-ipc: the program's windows, set-up, dispatcher and log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/foreground_window.h"
#include "tools/ipc_client.h"
// xcb after GoogleTest, like every X header.
#include <xcb/xcb.h>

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

TEST_F(WindowCommandsIpc, ShowOverlayLeavesTheUsersWindowInFront) {
    IpcClient ipc(env());
    auto foreground = voxlane::platform::make_foreground_window();
    ASSERT_TRUE(foreground);
    // The user's own window, made the active one once the program's main window is up.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t editor = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, editor, screen->root, 40, 40, 500, 400, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(c, editor);
    xcb_flush(c);
    EXPECT_EQ(ipc.call("get_overlay_size").text, "[400,300]");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (foreground->current() != editor && std::chrono::steady_clock::now() < deadline) {
        foreground->activate(editor);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(foreground->current(), editor);

    EXPECT_EQ(ipc.call("show_overlay").text, "null");
    EXPECT_TRUE(ipc.wait_for_stderr("Primary monitor overlay at (760, 720), scale=1, effective_margin=60"));
    // A later call is answered only after the loop ran the overlay's show and the hand-back.
    EXPECT_EQ(ipc.call("get_overlay_size").text, "[400,300]");
    EXPECT_EQ(foreground->current(), editor);
    EXPECT_EQ(ipc.call("set_overlay_position", {{"x", -5000}, {"y", 0}}).text, "null");
    EXPECT_EQ(ipc.call("hide_overlay").text, "null");
    EXPECT_EQ(ipc.call("app_get_visibility_config").text, R"({"showInDock":true,"showInMenuBar":true})");
    xcb_disconnect(c);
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
    auto reply = ipc.call(
        "save_audio_to_downloads",
        {{"bytes", nlohmann::json::array({82, 73, 70, 70, 0, 255})}, {"filename", "voxlane-1a2b3c4d.wav"}});
    const fs::path expected = m_dir / "Downloads" / "voxlane-1a2b3c4d.wav";
    EXPECT_EQ(reply.value(), expected.string()) << reply.err.value_or("");
    std::ifstream in(expected, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("RIFF\0\xff", 6));
    EXPECT_TRUE(ipc.wait_for_stderr("Saved audio to Downloads: " + expected.string()));
    // A name that climbs out of the folder saves its final component inside it.
    EXPECT_EQ(ipc.call("save_audio_to_downloads",
                       {{"bytes", nlohmann::json::array({1, 2, 3})}, {"filename", "../../tmp/evil.wav"}})
                  .value(),
              (m_dir / "Downloads" / "evil.wav").string());
    EXPECT_EQ(fs::file_size(m_dir / "Downloads" / "evil.wav"), 3u);
    EXPECT_EQ(
        ipc.call("save_audio_to_downloads", {{"bytes", nlohmann::json::array()}, {"filename", "../"}}).err,
        "Failed to save audio: Is a directory");
}

}  // namespace
