/*
 * Checks a store that holds at most one auth token, reads the user id and the expiry out of its
 * middle part, and counts stores in a generation number. Table-driven tests build a fresh store
 * and a fresh log capture for each case, so both the answer and the exact log records belong to
 * that case alone. Further tests look for token text in the logs and race readers against a
 * writer. The last one goes through the free functions, whose store is shared by the whole
 * process, so it compares generations with a starting value.
 */
#include "transcription/auth_token_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fakes/log_capture.h"
#include "transcription/test_token.h"

namespace voxlane::transcription {
namespace {

using test::base64url;
using test::jwt;

// Handed to is_valid as the current time, so remaining times are exact and independent of the
// machine's clock: an "exp" of 1800000030 leaves 30 s.
constexpr std::uint64_t k_now = 1'800'000'000;

struct UserIdCase {
    const char* name;
    std::string token;
    // Empty when no id can be read; user_id() reports that the same way whatever the cause.
    std::optional<std::string> user_id;
    // True only where the text does not split into exactly three parts. A bad encoding or unusable
    // claims inside three parts give no id and no record.
    bool format_warning;
};

// The id is read without regard to expiry or signature: "exp":10 and an empty third part both
// still yield one. Decoding is strict, so padding or the standard alphabet gives no id, and "sub"
// must be a JSON string.
TEST(AuthTokenStore, UserIdCases) {
    // {"sub":"u1"} is 12 bytes: no padding either way. {"sub":"u12"} is 13 bytes: padding "==".
    const std::string padded = "aGVhZA." + base64url(R"({"sub":"u12"})", true) + ".sig";
    // "?>?" encodes to "Pz4_" in base64url and "Pz4/" in the standard alphabet.
    const std::string standard_alphabet = "aGVhZA." + base64url(R"({"sub":"u1","x":"?>?"})") + ".sig";
    std::string standard = standard_alphabet;
    for (auto& c : standard) {
        if (c == '_') c = '/';
        if (c == '-') c = '+';
    }
    // Guards the test data: if the encoded claims held neither '-' nor '_', the swap would change
    // nothing and the "standard alphabet" case would repeat the valid one.
    ASSERT_NE(standard, standard_alphabet);
    const UserIdCase cases[] = {
        {"three parts", jwt(R"({"sub":"user-42","exp":1})"), "user-42", false},
        {"alphabet - and _", standard_alphabet, "u1", false},
        {"unpadded odd length", jwt(R"({"sub":"u12"})"), "u12", false},
        {"expired token", jwt(R"({"sub":"old","exp":10})"), "old", false},
        {"empty signature", base64url("{}") + "." + base64url(R"({"sub":"s"})") + ".", "s", false},
        {"two parts", "a.b", std::nullopt, true},
        {"four parts", jwt(R"({"sub":"x"})") + ".d", std::nullopt, true},
        {"no dot", "token", std::nullopt, true},
        {"empty text", "", std::nullopt, true},
        {"padded", padded, std::nullopt, false},
        {"standard alphabet", standard, std::nullopt, false},
        {"numeric sub", jwt(R"({"sub":12345})"), std::nullopt, false},
        {"null sub", jwt(R"({"sub":null})"), std::nullopt, false},
        {"no sub", jwt(R"({"name":"x"})"), std::nullopt, false},
        {"claims not an object", jwt(R"(["sub"])"), std::nullopt, false},
        {"claims not JSON", jwt("sub=x"), std::nullopt, false},
        {"empty middle part", "a..c", std::nullopt, false},
        // "eyJzdWIiOiJ1MSJ9" is {"sub":"u1"}; 'Q' after it leaves non-zero trailing bits.
        {"trailing bits set", "a.eyJzdWIiOiJ1MSJ9Q.c", std::nullopt, false},
        {"one stray symbol", "a.eyJzdWIiOiJ1MSJ9R.c", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture logs;
        AuthTokenStore store;
        store.set(c.token);
        // Holds for the malformed tokens and the empty text too, since being authenticated means
        // only that some token is stored.
        EXPECT_TRUE(store.is_authenticated());
        EXPECT_EQ(store.user_id(), c.user_id);
        auto records = logs.records();
        if (c.format_warning) {
            // Fatal on purpose, because records[0] below must not be read from an empty list.
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].message, "get_user_id: invalid JWT format");
            EXPECT_EQ(records[0].level, spdlog::level::warn);
            EXPECT_EQ(records[0].target, "voxlane_desktop_lib::auth");
        } else {
            EXPECT_TRUE(records.empty());
        }
    }
}

// The generation counts calls to set, not changes of value: storing "t1" twice goes from 1 to 2,
// and clearing an already empty store goes from 3 to 4. An empty string is a token, unlike
// nullopt, so it makes the store authenticated again.
TEST(AuthTokenStore, EveryStoreMovesTheGeneration) {
    AuthTokenStore store;
    EXPECT_EQ(store.generation(), 0u);
    EXPECT_FALSE(store.is_authenticated());
    EXPECT_EQ(store.get(), std::nullopt);
    EXPECT_EQ(store.user_id(), std::nullopt);

    store.set("t1");
    EXPECT_EQ(store.generation(), 1u);
    store.set("t1");  // the same value again still counts
    EXPECT_EQ(store.generation(), 2u);
    EXPECT_EQ(store.get(), "t1");
    store.set(std::nullopt);
    EXPECT_EQ(store.generation(), 3u);
    EXPECT_FALSE(store.is_authenticated());
    store.set(std::nullopt);
    EXPECT_EQ(store.generation(), 4u);
    store.set("");
    EXPECT_EQ(store.generation(), 5u);
    EXPECT_TRUE(store.is_authenticated());
}

struct ValidityCase {
    const char* name;
    std::optional<std::string> token;
    // In seconds; the remaining time must be greater than this, so equality is already too late.
    std::uint64_t margin;
    bool valid;
    std::string log;  // the one record expected
};

// A token is valid only when "exp" minus now exceeds the margin: 31 s against 30 passes, 30
// against 30 fails. An "exp" in the past counts as 0 s remaining; a plain unsigned 5 - 1800000000
// would wrap to a huge value and pass. Each refusal leaves one record naming its reason, and
// success leaves none.
TEST(AuthTokenStore, ValidityCases) {
    // Also reused as a fraction and as text with margin 0. Read as a number, either would leave
    // about 30 s and be valid; the expected 0 s shows that such forms do not count as an expiry.
    const std::string exp_now = std::to_string(k_now + 30);
    // The largest margin rules out comparing "exp" with now + margin: that sum would wrap to
    // 1799999999 and the token would pass. In the padded case the claims are 19 bytes, which
    // encode to 26 symbols, so the first '=' sits at offset 26.
    const ValidityCase cases[] = {
        {"no token", std::nullopt, 30, false, "Token validation: no token present"},
        {"exp exactly at margin", jwt(R"({"exp":)" + exp_now + "}"), 30, false,
         "Token validation: expired or expiring soon (remaining: 30s, threshold: 30s)"},
        {"one second more", jwt(R"({"exp":)" + std::to_string(k_now + 31) + "}"), 30, true, ""},
        {"long expired", jwt(R"({"exp":5})"), 0, false,
         "Token validation: expired or expiring soon (remaining: 0s, threshold: 0s)"},
        {"exp with a fraction", jwt(R"({"exp":)" + exp_now + ".5}"), 0, false,
         "Token validation: expired or expiring soon (remaining: 0s, threshold: 0s)"},
        {"exp as text", jwt(R"({"exp":")" + exp_now + "\"}"), 0, false,
         "Token validation: expired or expiring soon (remaining: 0s, threshold: 0s)"},
        {"exp negative", jwt(R"({"exp":-1})"), 0, false,
         "Token validation: expired or expiring soon (remaining: 0s, threshold: 0s)"},
        {"largest margin", jwt(R"({"exp":18446744073709551615})"), UINT64_MAX, false,
         "Token validation: expired or expiring soon (remaining: 18446744071909551615s, threshold: "
         "18446744073709551615s)"},
        {"empty text", "", 30, false, "Token validation: invalid JWT format (expected 3 parts)"},
        {"padded", "a." + base64url(R"({"exp":99999999999})", true) + ".c", 30, false,
         "Token validation: base64 decode failed: invalid symbol at offset 26"},
        {"not JSON", jwt("exp"), 30, false, "Token validation: JSON parse failed: syntax error at byte 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture logs;
        AuthTokenStore store;
        // Without a token the store stays as constructed, so this case covers one that was never
        // set.
        if (c.token) store.set(*c.token);
        EXPECT_EQ(store.is_valid(c.margin, k_now), c.valid);
        auto records = logs.records();
        if (c.log.empty()) {
            EXPECT_TRUE(records.empty());
        } else {
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].message, c.log);
        }
    }
}

// The tokens take different ways through the parser: expired, not JSON, padded, a symbol outside
// the alphabet, and two or four parts. One capture spans them all, so a leak from any call is
// found at the end.
TEST(AuthTokenStore, NoPartOfTheTokenReachesALogRecord) {
    test::LogCapture logs;
    const std::string header = base64url(R"({"alg":"SECRETHEADER"})");
    const std::string signature = "SECRETSIGNATURE";
    const std::vector<std::string> tokens = {
        header + "." + base64url(R"({"sub":"u","exp":1,"k":"SECRETCLAIM"})") + "." + signature,
        header + "." + base64url("SECRETCLAIM not json") + "." + signature,
        header + "." + base64url(R"({"k":"SECRETCLAIM"})", true) + "." + signature,
        header + ".SECRET$CLAIM." + signature,
        header + "." + signature,
        header + "." + signature + "." + signature + "." + signature,
    };
    for (const auto& token : tokens) {
        AuthTokenStore store;
        store.set(token);
        (void)store.get();
        (void)store.is_authenticated();
        (void)store.user_id();
        (void)store.is_valid(30, k_now);
        store.set(std::nullopt);
    }
    // With no records at all, the searches below would pass without proving anything.
    ASSERT_FALSE(logs.records().empty());
    for (const char* secret : {"SECRET", "c2lnbm", "eyJ"}) EXPECT_FALSE(logs.any_contains(secret)) << secret;
    for (const auto& token : tokens) {
        // The first eight characters after the first dot, as they stand in the token. This catches
        // claims logged in encoded form, where the plain word "SECRET" would not show up.
        const auto second = token.substr(token.find('.') + 1, 8);
        EXPECT_FALSE(logs.any_contains(second)) << second;
    }
}

// set must not make a new generation visible before its token: a reader seeing generation 7 with
// token "6" counts as a violation. A later token, such as "9", is fine.
TEST(AuthTokenStore, AReaderThatSeesANewGenerationGetsThatTokenOrALaterOne) {
    AuthTokenStore store;
    constexpr std::uint64_t k_sets = 2000;
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> violations{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                // The generation has to be read before the token. The other way round, a store
                // between the two reads could pair token "5" with generation 6 and report a
                // violation where there is none.
                const auto generation = store.generation();
                const auto token = store.get();
                if (generation == 0) continue;
                if (!token || std::stoull(*token) < generation) violations.fetch_add(1);
            }
        });
    }
    // The token stored by the n-th set is "n", so after it the generation is n as well.
    for (std::uint64_t i = 1; i <= k_sets; ++i) store.set(std::to_string(i));
    stop = true;
    // The readers use this function's locals by reference, so they must end before it returns;
    // after the joins the count is final.
    for (auto& t : readers) t.join();
    EXPECT_EQ(violations.load(), 0u);
    EXPECT_EQ(store.generation(), k_sets);
}

TEST(AuthTokenStore, ProcessStoreServesTheFreeFunctions) {
    // Other tests in the same process may already have stored tokens, so only differences are
    // checked; the three stores below give before + 3.
    const auto before = token_generation();
    set_auth_token(jwt(R"({"sub":"proc-user"})"));
    EXPECT_EQ(token_generation(), before + 1);
    EXPECT_TRUE(is_authenticated());
    EXPECT_EQ(get_user_id(), "proc-user");
    EXPECT_FALSE(is_token_valid(0));               // no "exp"
    set_auth_token(jwt(R"({"exp":4102444800})"));  // 2100-01-01
    EXPECT_TRUE(is_token_valid(30));
    set_auth_token(std::nullopt);
    EXPECT_EQ(get_auth_token(), std::nullopt);
    EXPECT_EQ(token_generation(), before + 3);
}

}  // namespace
}  // namespace voxlane::transcription
