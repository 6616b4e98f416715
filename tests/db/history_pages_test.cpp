// History pages read by offset and limit answer exactly what the plain statement answers, also when a page
// starts from where an earlier page ended: after changes by the program's own connection and by another
// connection to the same file, over many rows sharing one timestamp, scrolling forward, backward and
// repeating a page.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "db/db_fixture.h"
#include "db/transcription_store.h"

namespace voxlane::db::testing {
namespace {

class HistoryPagesTest : public DbTest, public ::testing::WithParamInterface<unsigned> {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        auto other = open_connection(db_path().string());
        ASSERT_TRUE(other.has_value()) << other.error();
        m_other = std::move(*other);
    }

    // The statement every page was read with before pages could start from a remembered row, run on the
    // other connection.
    std::vector<Transcription> plain_page(const std::string& user, int limit, int offset) {
        auto statement = Statement::prepare(
            m_other.get(), fmt::format("SELECT {} FROM transcriptions WHERE user_id = ?1 ORDER BY timestamp "
                                       "DESC LIMIT ?2 OFFSET ?3",
                                       TRANSCRIPTION_COLUMNS));
        EXPECT_TRUE(statement.has_value());
        std::vector<Transcription> rows;
        if (!statement || !statement->bind_all(user, limit, offset)) return rows;
        while (statement->step().value_or(false)) rows.push_back(transcription_from_row(*statement).value());
        return rows;
    }

    void check(const std::string& user, int limit, int offset, const std::string& after) {
        auto page = get_transcriptions(state(), user, limit, offset);
        ASSERT_TRUE(page.has_value()) << page.error();
        const auto expected = plain_page(user, limit, offset);
        std::string got, want;
        for (const auto& row : *page) got += row.id + " ";
        for (const auto& row : expected) want += row.id + " ";
        ASSERT_EQ(got, want) << user << " limit " << limit << " offset " << offset << " after " << after;
        ASSERT_TRUE(*page == expected) << "same ids, other field values, after " << after;
    }

    void outside(const std::string& sql) {
        auto done = execute(m_other.get(), sql.c_str());
        ASSERT_TRUE(done.has_value()) << done.error() << " in " << sql;
    }

    Connection m_other;
};

TEST_P(HistoryPagesTest, PagesEqualThePlainStatementAfterEveryChange) {
    std::mt19937 rng(GetParam());
    const std::string users[] = {"u1", "u2"};
    std::uniform_int_distribution<int> pick(0, 99);
    // Few timestamps, so that most rows share theirs with others.
    auto timestamp = [&] { return fmt::format("2026-01-0{}T10:00:00Z", 1 + pick(rng) % 4); };
    int next_id = 0;
    std::vector<std::string> ids;
    for (int step = 0; step < 200; ++step) {
        const int op = pick(rng);
        const std::string user = users[pick(rng) % 2];
        std::string what;
        if (op < 45 || ids.empty()) {
            Transcription t;
            t.id = "t" + std::to_string(next_id++);
            t.user_id = user;
            t.raw_text = t.formatted_text = "text " + t.id;
            t.timestamp = timestamp();
            ASSERT_TRUE(save_transcription(state(), t).has_value());
            ids.push_back(t.id);
            what = "save " + t.id;
        } else if (op < 60) {
            const auto& id = ids[pick(rng) % ids.size()];
            outside(fmt::format("UPDATE transcriptions SET timestamp = '{}' WHERE id = '{}'", timestamp(), id));
            what = "outside timestamp change of " + id;
        } else if (op < 70) {
            const auto id = "o" + std::to_string(next_id++);
            outside(fmt::format("INSERT INTO transcriptions (id, user_id, raw_text, formatted_text, timestamp) "
                                "VALUES ('{0}', '{1}', 'text', 'text', '{2}')",
                                id, user, timestamp()));
            ids.push_back(id);
            what = "outside insert of " + id;
        } else if (op < 80) {
            const auto at = pick(rng) % ids.size();
            outside(fmt::format("DELETE FROM transcriptions WHERE id = '{}'", ids[at]));
            what = "outside delete of " + ids[at];
            ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(at));
        } else if (op < 92) {
            const auto at = pick(rng) % ids.size();
            for (const auto& u : users) (void)delete_transcription(state(), u, ids[at]);
            what = "delete " + ids[at];
            ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(at));
        } else {
            const auto& id = ids[pick(rng) % ids.size()];
            for (const auto& u : users) (void)update_transcription_paste(state(), u, id);
            what = "paste of " + id;
        }
        // Scrolling forward page by page, back one page, a page again, and a page anywhere.
        const int limit = 1 + pick(rng) % 7;
        for (int offset = 0; offset < 60; offset += limit) {
            check(user, limit, offset, what);
            if (HasFatalFailure()) return;
        }
        check(user, limit, limit * 2, what);
        check(user, limit, limit * 2, what);
        check(user, pick(rng) % 9, pick(rng) % 70, what);
        check(users[0] == user ? users[1] : users[0], limit, limit, what);
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, HistoryPagesTest, ::testing::Values(3u, 17u, 2026u));

// A change between two pages by another program holding the file (no change through the program's own
// connection) still moves the next page.
TEST_F(HistoryPagesTest, ANewerRowWrittenByAnotherConnectionMovesTheNextPage) {
    for (int i = 0; i < 6; ++i) {
        Transcription t;
        t.id = "r" + std::to_string(i);
        t.user_id = "u1";
        t.raw_text = t.formatted_text = "text";
        t.timestamp = fmt::format("2026-01-01T10:00:0{}Z", i);
        ASSERT_TRUE(save_transcription(state(), t).has_value());
    }
    ASSERT_EQ(get_transcriptions(state(), "u1", 2, 0).value().front().id, "r5");
    ASSERT_EQ(get_transcriptions(state(), "u1", 2, 2).value().front().id, "r3");
    outside("INSERT INTO transcriptions (id, user_id, raw_text, formatted_text, timestamp) "
            "VALUES ('new', 'u1', 'text', 'text', '2026-02-01T00:00:00Z')");
    auto page = get_transcriptions(state(), "u1", 2, 2);
    ASSERT_TRUE(page.has_value()) << page.error();
    EXPECT_EQ(page->front().id, "r4");
}

}  // namespace
}  // namespace voxlane::db::testing
