/*
 * Checks search over stored transcriptions against a real index. Every fixture test starts from
 * the same five rows, written through save_transcription, and reads results through find, which
 * turns rows or a failure into one string, so a single comparison covers ids, order and errors.
 * Later tests replace, edit or delete some of those rows and search again. The last test needs no
 * database, since it checks only how a query is quoted.
 */
#include <gtest/gtest.h>

#include <string>

#include "db/db_fixture.h"
#include "db/transcription_search.h"
#include "db/transcription_store.h"

namespace voxlane::db::testing {
namespace {

class SearchTest : public DbTest {
  protected:
    // Stores the text as both raw and formatted text. Saving an id a second time replaces its row,
    // which the replacement test relies on.
    void add(const std::string& id, const std::string& user, const std::string& text,
             const std::string& timestamp, std::optional<std::string> app_context = std::nullopt) {
        Transcription t;
        t.id = id;
        t.user_id = user;
        t.raw_text = text;
        t.formatted_text = text;
        t.timestamp = timestamp;
        t.app_context = std::move(app_context);
        auto saved = save_transcription(state(), t);
        // A failed ASSERT leaves only this helper, so the calling test still goes on without the
        // row.
        ASSERT_TRUE(saved.has_value()) << saved.error();
    }

    // The ids found, newest first, or the error text.
    std::string find(const std::string& query, std::int32_t limit = 50, const std::string& user = "u1") {
        auto rows = search_transcriptions(state(), user, query, limit);
        // The prefix keeps a failure apart from a search that found nothing, which gives an empty
        // string.
        if (!rows) return "error: " + rows.error();
        std::string ids;
        for (const auto& row : *rows) ids += (ids.empty() ? "" : " ") + row.id;
        return ids;
    }

    // Timestamps rise from a to e, so newest first reads as reverse alphabetical order.
    void SetUp() override {
        DbTest::SetUp();
        add("a", "u1", "Please send the quarterly report today", "2026-01-01T10:00:00Z",
            R"({"app_name":"Slack","detected_app_name":null})");
        add("b", "u1", "report the quarterly numbers", "2026-01-02T10:00:00Z", R"({"app_name":"code_x"})");
        add("c", "u1", "send the quarterly numbers soon", "2026-01-03T10:00:00Z",
            R"({"app_name":"firefox","detected_app_name":"Gmail"})");
        // Has no app context, so the empty query, which matches by app name, leaves this row out.
        add("d", "u1", "he said \"hello world\" twice", "2026-01-04T10:00:00Z");
        // Shares the app name Slack with row a but belongs to u2, so "sla" finding only a shows
        // that app name matches are limited to the user too.
        add("e", "u2", "quarterly report for someone else", "2026-01-05T10:00:00Z",
            R"({"app_name":"Slack"})");
    }
};

TEST_F(SearchTest, TableOfQueries) {
    struct Case {
        const char* query;
        const char* ids;
    } cases[] = {
        {"quarterly report", "a"},  // phrase, in order
        {"QUARTERLY Report", "a"},  // case folded by the index
        {"report quarterly", ""},   // reversed
        {"send quarterly", ""},     // another word between
        {"quarter", ""},            // a word's beginning is not a token
        {"sla", "a"},               // ... but app names match as substrings
        {"gmail", "c"},             // detected app name, ASCII case ignored
        {"", "c b a"},              // every row with an app name
        {"NOT quarterly", ""},      // operators are plain words
        {"\"", ""},                 // a lone double quote
        {"quarterly*", "c b a"},    // an asterisk is punctuation to the index
        {"\"hello world\"", "d"},   // quoted phrase
        {"hello world", "d"},
        {"code_x", "b"},  // underscore is a wildcard in app names ...
        {"code%x", "b"},  // ... and so is a percent sign
        {"!!!", ""},      // punctuation only
        {"someone", ""},  // another user's text
    };
    for (const auto& c : cases) EXPECT_EQ(find(c.query), c.ids) << "query: " << c.query;
}

TEST_F(SearchTest, LimitsAndOtherUsers) {
    // Zero gives no rows, while -1 lifts the limit, as a negative LIMIT does in SQLite. A limit of
    // 2 keeps the newest two of c, b and a.
    EXPECT_EQ(find("quarterly", 0), "");
    EXPECT_EQ(find("quarterly", -1), "c b a");
    EXPECT_EQ(find("quarterly", 2), "c b");
    EXPECT_EQ(find("quarterly", 50, "u2"), "e");
    EXPECT_EQ(find("quarterly", 50, "nobody"), "");
}

TEST_F(SearchTest, ReplacedAndEditedRowsAreFoundByTheirCurrentTextsOnly) {
    add("a", "u1", "completely different words", "2026-01-01T10:00:00Z");
    EXPECT_EQ(find("report today"), "");
    EXPECT_EQ(find("different words"), "a");
    ASSERT_TRUE(update_transcription_text(state(), "u1", "b", "an edited sentence").value());
    EXPECT_EQ(find("edited sentence"), "b");
    EXPECT_EQ(find("quarterly numbers"), "c b") << "raw and formatted texts are still indexed";
    ASSERT_TRUE(delete_transcription(state(), "u1", "c").value());
    EXPECT_EQ(find("quarterly numbers"), "b");
    // Asks the index directly, past the user filter. Only b still holds "numbers" once c is
    // deleted, so a leftover entry for c would make the count 2 and the query return no row.
    EXPECT_EQ(scalar("SELECT 1 FROM (SELECT 1) WHERE (SELECT count(*) FROM transcriptions_fts WHERE "
                     "transcriptions_fts MATCH 'numbers') = 1"),
              "1");
}

TEST_F(SearchTest, ARowWithBrokenAppContextDoesNotBreakTheUsersSearch) {
    // The save accepts text that isn't JSON. Searches that look at app names must pass over this
    // row without failing, and its own text must stay findable.
    add("broken", "u1", "nothing in common", "2026-01-06T10:00:00Z", "{not json");
    EXPECT_EQ(find("quarterly report"), "a");
    EXPECT_EQ(find("Slack"), "a");
    EXPECT_EQ(find("common"), "broken");
}

TEST_F(SearchTest, PatternOverTheLikeLimitFailsAsAStepError) {
    // SQLite's default LIKE pattern limit is 50,000 bytes, so the query fills it alone and any
    // wildcard added for substring matching exceeds it. The pattern is checked when LIKE runs,
    // hence an error while collecting rows.
    const std::string query(50000, 'q');
    EXPECT_TRUE(find(query).starts_with("error: Failed to collect FTS results: "))
        << find(query).substr(0, 80);
}

TEST_F(SearchTest, PoisonedLock) {
    poison();
    EXPECT_EQ(find("x"), "error: Failed to acquire database lock: poisoned lock: another task failed inside");
}

TEST(FtsPhrase, DoublesQuotesAndEnclosesTheQuery) {
    // Each inner quote is doubled and the whole is enclosed, so a "b" becomes "a ""b""". An empty
    // query becomes a pair of quotes.
    EXPECT_EQ(fts_phrase("a \"b\""), "\"a \"\"b\"\"\"");
    EXPECT_EQ(fts_phrase(""), "\"\"");
}

}  // namespace
}  // namespace voxlane::db::testing
