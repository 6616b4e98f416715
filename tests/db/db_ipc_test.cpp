// The database step of the real start-up, through voxlane-ipc on the test desktop.
#include <gtest/gtest.h>

#include <fstream>

#include "db/db_fixture.h"
#include "tools/ipc_client.h"

namespace voxlane::db::testing {
namespace {

using voxlane::testing::IpcClient;

TEST(DbThroughIpc, StartUpOpensTheDatabaseAndCommandsAnswer) {
    TempFolder data;
    // The variable points the started program at the temporary folder instead of the user's own
    // data. The folder is declared before the client, so it is destroyed after it and outlives the
    // program's use of the database.
    IpcClient ipc({{"XDG_DATA_HOME", data.path().string()}});
    EXPECT_EQ(ipc.call("db_init").text, R"("Database initialized successfully")");
    EXPECT_EQ(ipc.call("db_set_setting", {{"key", "ui_language"}, {"value", "de"}}).text, "null");
    EXPECT_EQ(ipc.call("db_get_setting", {{"key", "ui_language"}}).text, R"("de")");
    nlohmann::json t = {{"id", "t1"},
                        {"user_id", "u1"},
                        {"raw_text", "hello there"},
                        {"formatted_text", "Hello there."},
                        {"timestamp", "2026-01-01T00:00:00.000Z"}};
    EXPECT_EQ(ipc.call("db_save_transcription", {{"transcription", t}}).text, "null");
    auto found = ipc.call("db_search_transcriptions", {{"userId", "u1"}, {"query", "hello there"}});
    ASSERT_TRUE(found.ok()) << found.err.value_or("");
    EXPECT_EQ(found.value().size(), 1u);
    // The temporary folder starts empty, so start-up must have created both the application folder
    // and the file.
    EXPECT_TRUE(std::filesystem::exists(data.path() / "com.voxlane.desktop" / "voxlane.db"));
}

TEST(DbThroughIpc, UnopenableDatabaseStopsStartUp) {
    TempFolder data;
    // The stream is a temporary that closes at the end of this statement, so the blocking file is
    // in place before the program starts.
    std::ofstream(data.path() / "com.voxlane.desktop") << "a file where the folder should be";
    IpcClient ipc({{"XDG_DATA_HOME", data.path().string()}});
    ASSERT_TRUE(ipc.wait_exit(std::chrono::seconds(30)));
    // A missing exit code counts as 0 here and fails the test, as a normal exit would.
    EXPECT_NE(ipc.exit_code().value_or(0), 0);
    EXPECT_NE(ipc.stderr_text().find("Failed to initialize database: Failed to open database: "),
              std::string::npos)
        << ipc.stderr_text();
}

}  // namespace
}  // namespace voxlane::db::testing
