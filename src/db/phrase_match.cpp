#include "db/phrase_match.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace voxlane::db {

namespace {

// The index keeps at most this many bytes of a token, in documents and queries alike.
constexpr int k_max_token_size = 32768;

// The index's default tokenizer, created once per connection.
struct Tokenizer {
    fts5_tokenizer api{};
    Fts5Tokenizer* instance = nullptr;
    ~Tokenizer() {
        if (instance) api.xDelete(instance);
    }
};

fts5_api* fts5_api_of(sqlite3* connection) {
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection, "SELECT fts5(?1)", -1, &statement, nullptr) == SQLITE_OK) {
        sqlite3_bind_pointer(statement, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
        sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
    return api;
}

using Tokens = std::vector<std::string>;

int add_token(void* context, int flags, const char* token, int size, int, int) {
    // A colocated token is a synonym at the position of the one before; the phrase test reads positions.
    if (flags & FTS5_TOKEN_COLOCATED) return SQLITE_OK;
    static_cast<Tokens*>(context)->emplace_back(token,
                                                static_cast<std::size_t>(std::min(size, k_max_token_size)));
    return SQLITE_OK;
}

bool tokenize(Tokenizer& t, sqlite3_value* value, Tokens& out) {
    out.clear();
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    if (!text) return true;
    return t.api.xTokenize(t.instance, &out, FTS5_TOKENIZE_QUERY, text, sqlite3_value_bytes(value),
                           add_token) == SQLITE_OK;
}

// The query's tokens and, for matching them as a stream (Knuth-Morris-Pratt over tokens), how far a
// partial match falls back when the next token differs.
struct Phrase {
    Tokens tokens;
    std::vector<std::size_t> fallback;
    explicit Phrase(Tokens t) : tokens(std::move(t)), fallback(tokens.size(), 0) {
        for (std::size_t i = 1, k = 0; i < tokens.size(); ++i) {
            while (k > 0 && tokens[i] != tokens[k]) k = fallback[k - 1];
            if (tokens[i] == tokens[k]) ++k;
            fallback[i] = k;
        }
    }
};

struct Scan {
    const Phrase* phrase;
    std::size_t matched = 0;
    bool found = false;
};

// Stops the tokenizer (with a code that is not an error to this file) once the phrase is complete.
constexpr int k_stop = SQLITE_DONE;

int scan_token(void* context, int flags, const char* token, int size, int, int) {
    if (flags & FTS5_TOKEN_COLOCATED) return SQLITE_OK;
    auto& scan = *static_cast<Scan*>(context);
    const auto& tokens = scan.phrase->tokens;
    const std::string_view t(token, static_cast<std::size_t>(std::min(size, k_max_token_size)));
    while (scan.matched > 0 && t != tokens[scan.matched]) scan.matched = scan.phrase->fallback[scan.matched - 1];
    if (t == tokens[scan.matched]) ++scan.matched;
    if (scan.matched < tokens.size()) return SQLITE_OK;
    scan.found = true;
    return k_stop;
}

void phrase_match(sqlite3_context* context, int count, sqlite3_value** values) {
    auto& tokenizer = *static_cast<Tokenizer*>(sqlite3_user_data(context));
    // The query is the same for every row of a statement: tokenized once and kept with its argument (SQLite
    // may drop the kept copy at any time, so this call then holds its own).
    std::unique_ptr<Phrase> own;
    const auto* phrase = static_cast<const Phrase*>(sqlite3_get_auxdata(context, 0));
    if (!phrase) {
        Tokens tokens;
        if (!tokenize(tokenizer, values[0], tokens)) {
            sqlite3_result_error(context, "the query cannot be tokenized", -1);
            return;
        }
        own = std::make_unique<Phrase>(std::move(tokens));
        phrase = own.get();
        sqlite3_set_auxdata(context, 0, new Phrase(*own), [](void* p) { delete static_cast<Phrase*>(p); });
    }
    // A phrase without tokens matches nothing, as in the index.
    bool found = false;
    for (int i = 1; i < count && !found && !phrase->tokens.empty(); ++i) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[i]));
        if (!text) continue;
        const int size = sqlite3_value_bytes(values[i]);
        // The raw and the formatted text are often the same: one scan answers for both.
        bool seen = false;
        for (int j = 1; j < i && !seen; ++j) {
            const auto* other = reinterpret_cast<const char*>(sqlite3_value_text(values[j]));
            seen = other && sqlite3_value_bytes(values[j]) == size && std::memcmp(other, text, size) == 0;
        }
        if (seen) continue;
        Scan scan{phrase};
        const int rc = tokenizer.api.xTokenize(tokenizer.instance, &scan, FTS5_TOKENIZE_DOCUMENT, text, size,
                                               scan_token);
        if (rc != SQLITE_OK && rc != k_stop) {
            sqlite3_result_error(context, "a text cannot be tokenized", -1);
            return;
        }
        found = scan.found;
    }
    sqlite3_result_int(context, found ? 1 : 0);
}

}  // namespace

namespace {

std::expected<std::unique_ptr<Tokenizer>, std::string> default_tokenizer(sqlite3* connection) {
    fts5_api* api = fts5_api_of(connection);
    if (!api) return std::unexpected(std::string("the full-text module is not available"));
    auto tokenizer = std::make_unique<Tokenizer>();
    void* user_data = nullptr;
    if (api->xFindTokenizer(api, "unicode61", &user_data, &tokenizer->api) != SQLITE_OK ||
        tokenizer->api.xCreate(user_data, nullptr, 0, &tokenizer->instance) != SQLITE_OK) {
        return std::unexpected(std::string("the full-text tokenizer is not available"));
    }
    return tokenizer;
}

}  // namespace

std::expected<void, std::string> register_phrase_match(sqlite3* connection) {
    auto tokenizer = default_tokenizer(connection);
    if (!tokenizer) return std::unexpected(tokenizer.error());
    // SQLite owns the tokenizer from here on, also when the registration fails.
    const int rc = sqlite3_create_function_v2(connection, "voxlane_phrase_match", -1,
                                              SQLITE_UTF8 | SQLITE_DETERMINISTIC, tokenizer->release(),
                                              phrase_match, nullptr, nullptr,
                                              [](void* p) { delete static_cast<Tokenizer*>(p); });
    if (rc != SQLITE_OK) return std::unexpected(std::string(sqlite3_errstr(rc)));
    return {};
}

std::expected<std::vector<std::string>, std::string> phrase_tokens(sqlite3* connection,
                                                                   std::string_view query) {
    auto tokenizer = default_tokenizer(connection);
    if (!tokenizer) return std::unexpected(tokenizer.error());
    Tokens tokens;
    if ((*tokenizer)->api.xTokenize((*tokenizer)->instance, &tokens, FTS5_TOKENIZE_QUERY, query.data(),
                                    static_cast<int>(query.size()), add_token) != SQLITE_OK) {
        return std::unexpected(std::string("the query cannot be tokenized"));
    }
    return tokens;
}

}  // namespace voxlane::db
