// The phrase test the newest-first search applies to each row answers exactly what the full-text index's
// MATCH of the same phrase answers: case, separators, characters outside ASCII that join, split or fold
// into tokens, repeated tokens.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "db/db_fixture.h"
#include "db/transcription_search.h"

namespace voxlane::db::testing {
namespace {

class PhraseMatchTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        exec("CREATE VIRTUAL TABLE probe USING fts5(body)");
    }

    // What the index answers and what the phrase test answers for one text.
    std::pair<std::string, std::string> both(const std::string& query, const std::string& text) {
        auto lock = m_state->lock();
        sqlite3* db = lock->connection();
        (void)execute(db, "DELETE FROM probe");
        auto insert = Statement::prepare(db, "INSERT INTO probe(body) VALUES (?1)");
        EXPECT_TRUE(insert && insert->run_with(text));
        auto index = Statement::prepare(db, "SELECT count(*) FROM probe WHERE probe MATCH ?1");
        auto test = Statement::prepare(db, "SELECT voxlane_phrase_match(?1, ?2)");
        if (!index || !test || !index->bind_all(fts_phrase(query)) || !test->bind_all(query, text) ||
            !index->step().value_or(false) || !test->step().value_or(false)) {
            return {"error: " + error_text(db), ""};
        }
        return {std::to_string(sqlite3_column_int64(index->handle(), 0)),
                std::to_string(sqlite3_column_int64(test->handle(), 0))};
    }
};

TEST_F(PhraseMatchTest, TableOfTexts) {
    const struct {
        const char* query;
        const char* text;
    } cases[] = {
        {"please send", "Please SEND it"},
        {"please send", "please, send"},
        {"please send", "pleasesend"},
        {"please send", "please  \t\n send"},
        {"please send", "please sending"},
        {"please send", "xplease send"},
        {"please send", "please send\xc3\xa9"},          // é joins the token: "sende"
        {"please send", "please send\xe2\x80\x94 now"},  // an em dash separates
        {"please send", "pl\xc3\xa9" "ase send"},        // é folds to e: "please"
        {"please send", "please send, caf\xc3\xa9"},
        {"a-b", "a b"},
        {"a_b", "a_b"},
        {"w12 x", "W12.X"},
        {"send", std::string("send\0me", 7).c_str()},
        {"\xc3\x89t\xc3\xa9", "ete"},
        {"ete", "\xc3\x89T\xc3\x89"},
        {"a a b", "a a a b"},
        {"...", "..."},
    };
    for (const auto& c : cases) {
        const auto [index, test] = both(c.query, c.text);
        EXPECT_EQ(test, index) << c.query << " in " << c.text;
    }
}

// Random texts over letters of both cases, digits, ASCII separators and a few characters outside ASCII
// (letters with diacritics, a dash, a letter without a case): each phrase test equals the index's answer.
TEST_F(PhraseMatchTest, RandomTextsAnswerAsTheIndex) {
    const std::vector<std::string> pieces = {"a",  "B",  "ab", "Ab", "1",  " ",  ",",       "-",  "_",
                                             ".",  "'",  "\t", "\xc3\xa1", "\xc3\x81", "\xe2\x80\x94",
                                             "\xe4\xb8\xad", "b", "A"};
    std::mt19937 rng(11);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1), length(0, 12), query_length(1, 4);
    int non_ascii = 0;
    // One transaction for the probe's many small writes.
    exec("BEGIN");
    for (int round = 0; round < 1500; ++round) {
        std::string text, query;
        for (auto n = length(rng); n > 0; --n) text += pieces[piece(rng)];
        for (auto n = query_length(rng); n > 0; --n) query += pieces[piece(rng)];
        non_ascii += text.find('\xc3') != std::string::npos;
        const auto [index, test] = both(query, text);
        ASSERT_EQ(test, index) << "query [" << query << "] text [" << text << "]";
    }
    exec("COMMIT");
    EXPECT_GT(non_ascii, 100);
}

}  // namespace
}  // namespace voxlane::db::testing
