/*
 * Checks restart and exit of the process plug-in. Restart runs in a separate probe program, which
 * leaves one log line per instance, because it ends the process that asks for it. Exit runs here,
 * against a backend that records the code.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "framework/app.h"
#include "framework/plugins/process/process_plugin.h"
#include "plugins/support/glib_backend.h"

namespace fs = std::filesystem;

TEST(ProcessPlugin, RestartStartsTheSameExecutableWithTheSameArgumentsAndEndsWithZero) {
    const fs::path log = fs::temp_directory_path() / ("voxlane-restart-" + std::to_string(getpid()) + ".log");
    // The probe takes an existing log as the sign that it is the second instance, so a leftover
    // file would prevent the restart.
    fs::remove(log);
    std::string command = std::string(VOXLANE_RESTART_PROBE) + " " + log.string() + " --flag 'two words'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::vector<std::string> lines;
    // The shell returns once the first instance ends, while the second may still be starting,
    // hence the polling.
    ASSERT_TRUE(voxlane::test::pump_until([&] {
        lines.clear();
        std::ifstream in(log);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines.size() == 2;
    }));
    // A line such as "41 /tmp/a.log --flag" splits at its first space, and the arguments keep that
    // space in front.
    auto args = [](const std::string& l) { return l.substr(l.find(' ')); };
    auto pid = [](const std::string& l) { return l.substr(0, l.find(' ')); };
    EXPECT_EQ(args(lines[0]), " " + log.string() + " --flag two words");
    EXPECT_EQ(args(lines[1]), args(lines[0]));
    EXPECT_NE(pid(lines[1]), pid(lines[0]));
    fs::remove(log);
}

TEST(ProcessPlugin, ExitEndsWithTheGivenCode) {
    voxlane::test::GlibBackend backend;
    voxlane::framework::App app;
    app.set_backend(&backend);
    auto plugin = voxlane::framework::plugins::make_process_plugin();
    voxlane::framework::Invocation exit{.window = "main", .command = "exit", .args = {{"code", 7}}};
    voxlane::test::ReplyCatcher catcher;
    EXPECT_TRUE(plugin->handle(app, exit, catcher.reply()));
    EXPECT_EQ(backend.exit_code(), 7);
    EXPECT_FALSE(catcher.result->has_value()) << "the page's call stays open while the process ends";
}
