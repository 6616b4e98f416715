// Random histories of two users: after every change the search answers what a plain scan of the rows
// answers, whichever way it reaches them, and the full-text index passes its own integrity check.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <random>
#include <sstream>

#include "db/db_fixture.h"
#include "db/transcription_search.h"
#include "db/transcription_store.h"

namespace voxlane::db::testing {
namespace {

// "slack" and "code" also occur in the app names below, so one query can find some rows by their
// text and others by their app. "Delta" brings in a difference of case.
const std::vector<std::string> k_words = {"alpha", "beta", "gamma", "Delta", "echo", "slack", "code"};
// "{broken" is not valid JSON and must match nothing without making the search fail. The empty
// string stands for a row with no app context at all.
const std::vector<std::string> k_contexts = {R"({"app_name":"Slack"})", R"({"detected_app_name":"VS Code"})",
                                             R"({"app_name":"firefox","detected_app_name":"Gmail"})",
                                             "{broken", ""};
// These are parts of names, not whole words: "ACK" is found in "Slack" regardless of case, and "s
// code" runs across the space in "VS Code".
const std::vector<std::string> k_app_parts = {"", "sla", "ACK", "fire", "s code"};

std::string lower(std::string text) {
    // tolower is undefined for negative values other than EOF, and a plain char may be negative,
    // hence the cast to unsigned char first.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Splitting at whitespace is enough for this model because the generated sentences hold nothing
// but letters and spaces.
std::vector<std::string> tokens(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(lower(text));
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

bool has_phrase(const std::optional<std::string>& text, const std::vector<std::string>& phrase) {
    // std::search finds an empty sequence at the start of any range, so without this test an empty
    // query would match each row that has some text.
    if (!text || phrase.empty()) return false;
    const auto words = tokens(*text);
    // The words must be adjacent and in order: in "alpha beta gamma", "beta gamma" is found and
    // "alpha gamma" is not.
    return std::search(words.begin(), words.end(), phrase.begin(), phrase.end()) != words.end();
}

// What the search must find, by a scan of the model rows.
bool matches(const Transcription& row, const std::string& query) {
    const auto phrase = tokens(query);
    if (has_phrase(row.raw_text, phrase) || has_phrase(row.formatted_text, phrase) ||
        has_phrase(row.edited_text, phrase))
        return true;
    if (!row.app_context) return false;
    // The opening quote belongs to the key, so the search for app_name cannot stop inside
    // detected_app_name.
    for (const char* key : {"\"app_name\":\"", "\"detected_app_name\":\""}) {
        const auto at = row.app_context->find(key);
        if (at == std::string::npos || row.app_context->starts_with("{broken")) continue;
        const auto start = at + std::strlen(key);
        // In {"app_name":"Slack"} the key is found at 1 and is 12 characters long, so the name
        // starts at 13 and runs up to the quote at 18.
        const std::string name = row.app_context->substr(start, row.app_context->find('"', start) - start);
        // Here the query is compared as a whole string and not as words, so an empty query, which
        // matches no text, matches any app name that is present.
        if (lower(name).find(lower(query)) != std::string::npos) return true;
    }
    return false;
}

class SearchPropertyTest : public DbTest, public ::testing::WithParamInterface<unsigned> {
  protected:
    std::string sentence(std::mt19937& rng) {
        // A length of 0 is allowed, so rows with empty texts are part of the histories.
        std::uniform_int_distribution<std::size_t> length(0, 5), word(0, k_words.size() - 1);
        std::string text;
        for (std::size_t i = length(rng); i > 0; --i) text += (text.empty() ? "" : " ") + k_words[word(rng)];
        return text;
    }

    void check(const std::string& query, const std::string& user, const std::string& step) {
        std::vector<const Transcription*> expected;
        for (const auto& [id, row] : m_rows) {
            if (row.user_id == user && matches(row, query)) expected.push_back(&row);
        }
        // Newest first. No two model rows share a timestamp, since the clock moves on with each
        // new row and a replacement keeps its old time; the expected order is therefore unique.
        std::sort(expected.begin(), expected.end(),
                  [](auto* a, auto* b) { return a->timestamp > b->timestamp; });
        // Every way of reaching the rows, whole and cut by a limit, answers what the scan answers.
        for (auto plan : {SearchPlan::automatic, SearchPlan::index_first, SearchPlan::newest_first,
                          SearchPlan::plain}) {
            // A limit of -1 means no limit; 3 checks that a plan cuts the list after ordering it,
            // and so keeps the three newest matches.
            for (std::int32_t limit : {-1, 3}) {
                auto found = search_transcriptions(state(), user, query, limit, plan);
                ASSERT_TRUE(found.has_value()) << found.error();
                std::string got, cut;
                for (const auto& row : *found) got += row.id + " ";
                for (std::size_t i = 0; i < expected.size() && (limit < 0 || i < std::size_t(limit)); ++i)
                    cut += expected[i]->id + " ";
                ASSERT_EQ(got, cut) << "query '" << query << "' of " << user << " after " << step << ", plan "
                                    << static_cast<int>(plan) << ", limit " << limit;
            }
        }
    }

    // The model of the table, keyed by id. It has to change in step with the database, and only
    // when a store call was expected to succeed.
    std::map<std::string, Transcription> m_rows;
};

TEST_P(SearchPropertyTest, SearchEqualsAScanAfterEveryChange) {
    // The seed is the test parameter, so a failing history can be repeated by running the same
    // parameter again.
    std::mt19937 rng(GetParam());
    const std::string users[] = {"u1", "u2"};
    int clock = 0;
    for (int step = 0; step < 250; ++step) {
        std::uniform_int_distribution<int> pick(0, 99);
        const int op = pick(rng);
        const std::string user = users[pick(rng) % 2];
        std::vector<std::string> ids;
        for (const auto& [id, row] : m_rows) ids.push_back(id);
        // "none" occurs only with an empty model, and then the first branch is taken. The later
        // branches can thus use m_rows[existing] without the operator adding a row by accident.
        const std::string existing = ids.empty() ? "none" : ids[pick(rng) % ids.size()];
        std::string what;
        if (op < 40 || ids.empty()) {  // a new row
            Transcription t;
            t.id = "t" + std::to_string(step);
            t.user_id = user;
            t.raw_text = sentence(rng);
            t.formatted_text = sentence(rng);
            // Minutes and seconds have a fixed width, so text order equals time order: clock 75
            // gives 00:01:15.
            t.timestamp = fmt::format("2026-01-01T00:{:02}:{:02}Z", clock / 60, clock % 60);
            ++clock;
            const auto& context = k_contexts[pick(rng) % k_contexts.size()];
            if (!context.empty()) t.app_context = context;
            // Odd and even draws use the two different save functions, and the search must not
            // show which one stored a row.
            ASSERT_TRUE((op % 2 ? save_transcription(state(), t) : save_transcription_to_db(&state(), t))
                            .has_value());
            m_rows[t.id] = t;
            what = "save " + t.id;
        } else if (op < 60) {  // the same id saved again by its owner, or refused for the other user
            Transcription t = m_rows[existing];
            // Draws from 40 to 54 keep the owner, and those from 55 to 59 switch to the other
            // user, whose save must be refused.
            t.user_id = op < 55 ? t.user_id : (t.user_id == "u1" ? "u2" : "u1");
            t.raw_text = sentence(rng);
            t.formatted_text = sentence(rng);
            // A repeated save replaces the whole row, so the words of an earlier edit must no
            // longer be found.
            t.edited_text.reset();
            auto saved = save_transcription(state(), t);
            if (t.user_id == m_rows[existing].user_id) {
                ASSERT_TRUE(saved.has_value()) << saved.error();
                m_rows[existing] = t;
            } else {
                ASSERT_FALSE(saved.has_value());
            }
            what = "replace " + existing;
        } else if (op < 75) {  // an edit
            const auto text = sentence(rng);
            ASSERT_TRUE(update_transcription_text(state(), m_rows[existing].user_id, existing, text).value());
            m_rows[existing].edited_text = text;
            what = "edit " + existing;
        } else if (op < 85) {  // an update of another column
            // The paste update touches nothing the model searches, so m_rows stays as it is and
            // the same rows must still be found.
            ASSERT_TRUE(update_transcription_paste(state(), m_rows[existing].user_id, existing).value());
            what = "paste " + existing;
        } else if (op < 98) {
            ASSERT_TRUE(delete_transcription(state(), m_rows[existing].user_id, existing).value());
            m_rows.erase(existing);
            what = "delete " + existing;
        } else {
            ASSERT_TRUE(clear_transcriptions(state(), user).has_value());
            // Rows of the other user stay in the model, so a clear that reached too far would show
            // up in that user's check.
            std::erase_if(m_rows, [&](const auto& entry) { return entry.second.user_id == user; });
            what = "clear " + user;
        }
        exec("INSERT INTO transcriptions_fts(transcriptions_fts) VALUES('integrity-check')");
        // Words, phrases of two, and now and then an app-name part or the empty query (every app name).
        const int shape = pick(rng) % 6;
        // Of the six shapes, 0 gives a phrase of two words, 1 an app-name part, and the remaining
        // four a single word.
        const std::string query = shape == 0   ? k_words[pick(rng) % k_words.size()] + " " +
                                                   k_words[pick(rng) % k_words.size()]
                                  : shape == 1 ? k_app_parts[pick(rng) % k_app_parts.size()]
                                               : k_words[pick(rng) % k_words.size()];
        // Both users are checked after each step, because a change to one user's rows must not
        // alter what the other one finds.
        for (const auto& u : users) check(query, u, what);
        // A failed ASSERT inside check returns from check alone. Without this line the loop would
        // go on and report the same difference at each later step.
        if (HasFatalFailure()) return;
    }
}

// The seeds are fixed, so the three histories do not change from one run to the next.
INSTANTIATE_TEST_SUITE_P(Seeds, SearchPropertyTest, ::testing::Values(1u, 7u, 2024u));

}  // namespace
}  // namespace voxlane::db::testing
