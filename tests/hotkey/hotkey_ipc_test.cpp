// The hotkey commands in the program as it is wired today, through voxlane-ipc on the test desktop:
// the real set-up, dispatcher and global-shortcut plug-in, keys from XTest (xdotool).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/ipc_client.h"

namespace {

using voxlane::testing::IpcClient;
namespace fs = std::filesystem;

TEST(HotkeyIpc, DefaultHotkeyInTheWiredProgram) {
    const fs::path dir = fs::temp_directory_path() / ("voxlane-hotkey-ipc-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    IpcClient ipc({{"XDG_DATA_HOME", (dir / "data").string()}, {"HOME", dir.string()}, {"VOXLANE_LOG", "info"}});

    // A key given twice in the JSON text is refused before the command runs.
    auto twice = ipc.call_raw(
        R"({"cmd":"hotkey_register","args":{"config":{"hotkey":"F8","hotkey":"Insert","doubleTapEnabled":true,"doubleTapThresholdMs":300}}})");
    EXPECT_EQ(twice.err, "voxlane-ipc: the call has a duplicate key `hotkey`");
    EXPECT_EQ(ipc.call("hotkey_is_registered").text, "false");

    auto defaults = ipc.call("hotkey_get_default");
    ASSERT_TRUE(defaults.ok()) << *defaults.err;
    auto registered = ipc.call("hotkey_register", {{"config", defaults.value()}});
    ASSERT_EQ(registered.text, "null") << registered.err.value_or("");
    EXPECT_EQ(ipc.call("hotkey_is_registered").text, "true");
    EXPECT_EQ(ipc.call("hotkey_get_config").text, *defaults.text);
    EXPECT_NE(ipc.stderr_text().find("[Init] Audio capture is not built yet"), std::string::npos);

    ASSERT_EQ(std::system("xdotool key Insert"), 0);
    ASSERT_TRUE(ipc.wait_for_stderr("Hotkey released"));
    // Events are written before the reply of a later call.
    EXPECT_EQ(ipc.call("hotkey_unregister").text, "null");
    std::vector<std::string> seen;
    for (auto& e : ipc.events()) {
        if (e.name == "hotkey-down" || e.name == "hotkey-up" || e.name == "overlay:recording-state")
            seen.push_back(e.name == "overlay:recording-state" ? "state " + e.payload["state"].get<std::string>()
                                                               : e.name);
    }
    // No audio capture yet: the press records nothing, the release hides the overlay.
    EXPECT_EQ(seen, (std::vector<std::string>{"hotkey-down", "state hidden", "hotkey-up"}));
    ipc.close_input();
    EXPECT_TRUE(ipc.wait_exit(std::chrono::seconds(30)));
    fs::remove_all(dir);
}

}  // namespace
