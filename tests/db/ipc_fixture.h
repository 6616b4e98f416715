// The program's command table with the database opened in a fresh data folder (XDG_DATA_HOME) the way
// start-up opens it; the test reads the same database file on a connection of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "db/command_fixture.h"
#include "db/db_fixture.h"
#include "db/sqlite.h"
#include "framework/app.h"

namespace voxlane::db::testing {

using Json = nlohmann::json;

class IpcTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("XDG_DATA_HOME", m_data.path().c_str(), 1);
        auto connection = init_database_in(app_folder());
        ASSERT_TRUE(connection.has_value()) << connection.error();
        m_app.states().manage(std::make_shared<DbState>(std::move(*connection)));
    }

    [[nodiscard]] std::filesystem::path app_folder() const { return m_data.path() / "com.voxlane.desktop"; }

    // "ok <json>" or "err <text>", so that a table compares one string.
    std::string call(const std::string& command, const Json& args = Json::object()) {
        auto reply = call_command(m_app, command, args);
        return reply.ok ? "ok " + *reply.ok : "err " + reply.err.value_or("");
    }

    Json value(const std::string& command, const Json& args = Json::object()) {
        auto reply = call_command(m_app, command, args);
        EXPECT_TRUE(reply.ok.has_value()) << command << ": " << reply.err.value_or("");
        return reply.ok ? Json::parse(*reply.ok) : Json();
    }

    // Runs SQL on a connection of the test's own (the program's connection sees it at once).
    void exec(const std::string& sql) {
        auto connection = open_connection((app_folder() / "voxlane.db").string());
        ASSERT_TRUE(connection.has_value());
        auto done = execute(connection->get(), sql.c_str());
        ASSERT_TRUE(done.has_value()) << done.error();
    }

    TempFolder m_data;
    framework::App m_app;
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
