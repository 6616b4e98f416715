// Start-up failures that end the process.
#include <gtest/gtest.h>

#include "shell/support/running_program.h"

namespace voxlane::testing {
namespace {

TEST(StartupFailure, UnopenableDatabaseEndsTheProcess) {
    TempDir dir;
    // A folder where the database file belongs cannot be opened as a database.
    std::filesystem::create_directories(dir.path() / "com.voxlane.desktop" / "voxlane.db");
    RunningProgram program({.env = {{"XDG_DATA_HOME", dir.path().string()}}});
    EXPECT_EQ(program.wait_exit(), 101);
    const auto err = program.stderr_text();
    EXPECT_NE(err.find("ERROR voxlane_desktop_lib] Failed to initialize database: "), std::string::npos)
        << err;
    EXPECT_EQ(err.find("[Init] Keyboard capture deferred"), std::string::npos) << err;
}

}  // namespace
}  // namespace voxlane::testing
