// The program's set-up and dispatcher in a voxlane-ipc process whose data folder is a fresh temporary
// folder; the test reads the same database file on a connection of its own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/db_fixture.h"
#include "db/sqlite.h"
#include "tools/ipc_client.h"

namespace voxlane::db::testing {

using Json = nlohmann::json;

class IpcTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_ipc = std::make_unique<voxlane::testing::IpcClient>(
            voxlane::testing::IpcClient::Env{{"XDG_DATA_HOME", m_data.path().string()}});
    }

    [[nodiscard]] std::filesystem::path app_folder() const { return m_data.path() / "com.voxlane.desktop"; }

    // "ok <json>" or "err <text>", so that a table compares one string.
    std::string call(const std::string& command, const Json& args = Json::object()) {
        auto reply = m_ipc->call(command, args);
        return reply.ok() ? "ok " + *reply.text : "err " + reply.err.value_or("");
    }

    Json value(const std::string& command, const Json& args = Json::object()) {
        auto reply = m_ipc->call(command, args);
        EXPECT_TRUE(reply.ok()) << command << ": " << reply.err.value_or("");
        return reply.value();
    }

    // Runs SQL on a connection of the test's own (the program's connection sees it at once).
    void exec(const std::string& sql) {
        auto connection = open_connection((app_folder() / "voxlane.db").string());
        ASSERT_TRUE(connection.has_value());
        auto done = execute(connection->get(), sql.c_str());
        ASSERT_TRUE(done.has_value()) << done.error();
    }

    TempFolder m_data;
    std::unique_ptr<voxlane::testing::IpcClient> m_ipc;
};

// A transcription object with the five required keys plus `extra`.
inline Json transcription(const std::string& id, const std::string& user, const std::string& text,
                          const std::string& timestamp, Json extra = Json::object()) {
    Json record = {{"id", id},
                   {"user_id", user},
                   {"raw_text", text},
                   {"formatted_text", text},
                   {"timestamp", timestamp}};
    record.update(extra);
    return record;
}

}  // namespace voxlane::db::testing
