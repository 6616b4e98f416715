// A database on a real file in a fresh folder, opened the way start-up opens it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "db/database.h"
#include "db/db_state.h"
#include "db/sqlite.h"

namespace voxlane::db::testing {

// A folder under the system's temporary folder, removed with the object.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "voxlane-db-XXXXXX").string();
        m_path = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

class DbTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto connection = init_database_in(m_folder.path());
        ASSERT_TRUE(connection.has_value()) << connection.error();
        m_state = std::make_unique<DbState>(std::move(*connection));
    }

    DbState& state() { return *m_state; }
    [[nodiscard]] std::filesystem::path db_path() const { return m_folder.path() / "voxlane.db"; }

    // Runs SQL on the state's connection (fixtures and inspection), failing the test on error.
    void exec(const std::string& sql) {
        auto lock = m_state->lock();
        ASSERT_TRUE(lock.has_value());
        auto done = execute(lock->connection(), sql.c_str());
        ASSERT_TRUE(done.has_value()) << done.error() << " in " << sql;
    }

    // The first column of the first row as text ("NULL" for NULL, "" when no row).
    std::string scalar(const std::string& sql) {
        auto lock = m_state->lock();
        if (!lock) return "locked";
        auto statement = Statement::prepare(lock->connection(), sql);
        if (!statement) return "error: " + statement.error();
        auto row = statement->step();
        if (!row) return "error: " + row.error();
        if (!*row) return "";
        if (statement->column_type(0) == SQLITE_NULL) return "NULL";
        return reinterpret_cast<const char*>(sqlite3_column_text(statement->handle(), 0));
    }

    // Leaves the state's lock poisoned, as a holder failing inside would.
    void poison() {
        try {
            auto lock = m_state->lock();
            throw std::runtime_error("failure inside");
        } catch (const std::runtime_error&) {
        }
    }

    TempFolder m_folder;
    std::unique_ptr<DbState> m_state;
};

}  // namespace voxlane::db::testing
