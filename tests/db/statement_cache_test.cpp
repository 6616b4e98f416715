// Prepared statements are kept per connection and handed out again: each holder must still see a
// statement of its own, fresh (reset, no bindings), and closing a connection must not wait on them.
#include <gtest/gtest.h>

#include <optional>

#include "db/db_fixture.h"
#include "db/sqlite.h"

namespace voxlane::db {
namespace {

TEST(StatementCache, HoldersOfOneTextGetTheirOwnFreshStatements) {
    testing::TempFolder root;
    auto connection = open_connection((root.path() / "cache.db").string());
    ASSERT_TRUE(connection.has_value());
    sqlite3* db = connection->get();
    constexpr const char* sql = "SELECT ?1 UNION ALL SELECT 'second'";
    sqlite3_stmt* first_handle = nullptr;
    {
        auto first = Statement::prepare(db, sql);
        auto second = Statement::prepare(db, sql);
        ASSERT_TRUE(first && second);
        EXPECT_NE(first->handle(), second->handle());
        first_handle = first->handle();
        ASSERT_TRUE(first->bind_all(std::string("bound")));
        ASSERT_TRUE(first->step().value_or(false));
        EXPECT_EQ(first->text(0).value_or(""), "bound");
        // Left in the middle of its rows, with a binding.
    }
    // Each statement given back is reset and unbound: the next holder starts at the first row with NULL.
    for (int round = 0; round < 2; ++round) {
        auto again = Statement::prepare(db, sql);
        ASSERT_TRUE(again);
        ASSERT_TRUE(again->step().value_or(false));
        EXPECT_EQ(again->column_type(0), SQLITE_NULL);
        ASSERT_TRUE(again->step().value_or(false));
        EXPECT_EQ(again->text(0).value_or(""), "second");
        EXPECT_FALSE(again->step().value_or(true));
    }
    auto kept = Statement::prepare(db, sql);
    auto other = Statement::prepare(db, sql);
    EXPECT_TRUE(kept->handle() == first_handle || other->handle() == first_handle);
}

TEST(StatementCache, ConnectionsCloseWithKeptAndHeldStatements) {
    testing::TempFolder root;
    const auto file = (root.path() / "cache.db").string();
    std::optional<Statement> outliving;
    {
        auto connection = open_connection(file);
        ASSERT_TRUE(connection.has_value());
        ASSERT_TRUE(execute(connection->get(), "CREATE TABLE t(x); INSERT INTO t VALUES (1)"));
        (void)Statement::prepare(connection->get(), "SELECT x FROM t");
        auto held = Statement::prepare(connection->get(), "SELECT count(*) FROM t");
        ASSERT_TRUE(held);
        outliving.emplace(std::move(*held));
    }
    // The closed connection finishes closing once its last statement goes; a new connection to the file
    // prepares its own statements and can change the table.
    outliving.reset();
    auto reopened = open_connection(file);
    ASSERT_TRUE(reopened.has_value());
    auto statement = Statement::prepare(reopened->get(), "SELECT x FROM t");
    ASSERT_TRUE(statement && statement->step().value_or(false));
    EXPECT_EQ(statement->int64(0).value_or(0), 1);
    statement = std::unexpected(std::string());
    EXPECT_TRUE(execute(reopened->get(), "DROP TABLE t"));
}

}  // namespace
}  // namespace voxlane::db
