/*
 * Exercises the two steps that produce a page's content security policy. The first writes the
 * configured directives for a service URL; the second takes that text with a page and its hashes,
 * replaces nonce tokens in the body and returns the body with the extended policy. One test pins
 * the exact configured text, while most others split the policy into a map first and so do not
 * depend on the order of directives. Where nonces must be predictable a test passes its own number
 * source, otherwise the built-in one is used.
 */
#include "config/content_security_policy.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace voxlane::config {
namespace {

// Directive name -> sources, from a written policy.
std::map<std::string, std::vector<std::string>> directives(const std::string& policy) {
    std::map<std::string, std::vector<std::string>> out;
    std::size_t start = 0;
    // A missing separator is clamped to the end of the text, and stepping two past that ends the
    // loop. For "a b; c" the parts are "a b" up to 3 and "c" from 5 to 6, then start becomes 8. An
    // empty policy makes one pass and yields no words.
    while (start <= policy.size()) {
        const auto end = std::min(policy.find("; ", start), policy.size());
        std::string part = policy.substr(start, end - start);
        std::vector<std::string> words;
        std::size_t at = 0;
        while (at < part.size()) {
            const auto next = std::min(part.find(' ', at), part.size());
            words.push_back(part.substr(at, next - at));
            at = next + 1;
        }
        if (!words.empty()) {
            const std::string name = words.front();
            // Browsers honour only the first directive of a given name, so sources in a repeated
            // one would have no effect. The map alone would hide this by keeping the last.
            EXPECT_FALSE(out.contains(name)) << "directive written twice: " << name;
            out[name] = {words.begin() + 1, words.end()};
        }
        start = end + 2;
    }
    return out;
}

using Sources = std::vector<std::string>;

// Compares the whole text, including the order of directives and sources, which the map-based
// tests cannot see. The service origin appears twice under connect-src, for https and for wss, but
// once under img-src.
TEST(ContentSecurityPolicy, ConfiguredDirectivesInOrder) {
    const std::string policy = configured_policy("https://api.voxlane.app");
    EXPECT_EQ(policy,
              "default-src 'self' ipc: http://ipc.localhost; "
              "connect-src 'self' ipc: http://ipc.localhost https://api.voxlane.app wss://api.voxlane.app; "
              "script-src 'self' 'unsafe-eval'; "
              "style-src 'self' 'unsafe-inline'; "
              "img-src 'self' data: blob: asset: https://asset.localhost https://api.voxlane.app; "
              "font-src 'self' data:; "
              "media-src 'self' blob: asset:; "
              "frame-src 'self'; "
              "object-src 'self' data:");
}

TEST(ContentSecurityPolicy, ServiceOriginKeepsPortDropsPathAndCredentials) {
    const Sources base{"'self'", "ipc:", "http://ipc.localhost"};
    const auto with = [&](std::vector<std::string> more) {
        Sources all = base;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const std::vector<std::pair<std::string, Sources>> cases{
        {"https://user@staging.voxlane.app:8443/v1/",
         with({"https://staging.voxlane.app:8443", "wss://staging.voxlane.app:8443"})},
        {"https://api.voxlane.app", with({"https://api.voxlane.app", "wss://api.voxlane.app"})},
        {"http://127.0.0.1:47123", with({"http://127.0.0.1:47123", "ws://127.0.0.1:47123"})},
        {"http://localhost:8080/", with({"http://localhost:8080", "ws://localhost:8080"})},
        {"http://[::1]:9000", with({"http://[::1]:9000", "ws://[::1]:9000"})},
        // Plain http to any other host gets nothing: the pages never talk to a service in the clear.
        {"http://api.voxlane.app", base},
        {"http://127.0.0.1.example.com:80", base},
        {"ftp://127.0.0.1", base},
    };
    for (const auto& [url, expected] : cases) {
        const auto parsed = directives(configured_policy(url));
        EXPECT_EQ(parsed.at("connect-src"), expected) << url;
        const auto& images = parsed.at("img-src");
        // Images have five fixed sources, and an accepted service adds one, as there is no
        // WebSocket form for them. An expected connect-src of base length means the service was
        // refused, so five must remain.
        EXPECT_EQ(images.size(), expected.size() == base.size() ? 5U : 6U) << url;
    }
}

TEST(ContentSecurityPolicy, BuiltInHostIsTheBuildsNotTheEnvironments) {
    // Set while the policy is built, to show that the default argument is the compiled-in URL and
    // that the environment does not change it.
    setenv("VOXLANE_API_URL", "https://elsewhere.example", 1);
    EXPECT_EQ(configured_policy(), configured_policy(k_api_base_url));
    EXPECT_EQ(configured_policy().find("elsewhere"), std::string::npos);
    unsetenv("VOXLANE_API_URL");
}

TEST(ContentSecurityPolicy, IndexPageGetsGlobalThenPageHashes) {
    const std::vector<HashSource> hashes{{HashKind::script, "'sha256-A='"},
                                         {HashKind::script, "'sha256-B='"},
                                         {HashKind::script, "'sha256-theme='"}};
    // The hashes are added in the order given, so putting global ones before page ones is up to
    // the caller. The page has no nonce token, so its body has to come back unchanged.
    const auto done = complete_policy(configured_policy(), "<html><script>x</script></html>", hashes);
    const auto parsed = directives(done.policy);
    EXPECT_EQ(parsed.at("script-src"),
              (Sources{"'self'", "'unsafe-eval'", "'sha256-A='", "'sha256-B='", "'sha256-theme='"}));
    EXPECT_EQ(parsed.at("style-src"), (Sources{"'self'", "'unsafe-inline'"}));
    EXPECT_EQ(done.body, "<html><script>x</script></html>");
    // Everything except script-src must equal the configured policy, so adding script hashes
    // cannot disturb another directive.
    auto others = directives(configured_policy());
    others.erase("script-src");
    for (const auto& [name, sources] : others) {
        EXPECT_EQ(parsed.at(name), sources) << name;
    }
}

TEST(ContentSecurityPolicy, EachStyleOccurrenceGetsItsOwnNonceMatchingTheHeader) {
    const std::string page = std::string("<style nonce=\"") + std::string(k_style_nonce_token) +
                             "\">a</style><style nonce=\"" + std::string(k_style_nonce_token) +
                             "\">b</style>";
    const std::vector<HashSource> hashes{{HashKind::script, "'sha256-A='"}};
    // The counter is raised before it is returned, so the first token becomes 42 and the second
    // 43, in document order. The header must list both, since each style element carries its own
    // value.
    std::uint64_t next = 41;
    const auto done = complete_policy(configured_policy(), page, hashes, [&] { return ++next; });
    EXPECT_EQ(done.body, "<style nonce=\"42\">a</style><style nonce=\"43\">b</style>");
    const auto parsed = directives(done.policy);
    EXPECT_EQ(parsed.at("style-src"), (Sources{"'self'", "'unsafe-inline'", "'nonce-42'", "'nonce-43'"}));
    EXPECT_EQ(parsed.at("script-src"), (Sources{"'self'", "'unsafe-eval'", "'sha256-A='"}));
}

TEST(ContentSecurityPolicy, FreshSystemNoncePerResponse) {
    const std::string page = "<style nonce=\"" + std::string(k_style_nonce_token) + "\"></style>";
    const auto first = complete_policy(configured_policy(), page, {});
    const auto second = complete_policy(configured_policy(), page, {});
    // If the token were left in place, the style sources would not end with a nonce and the helper
    // below would cut up some other source, so this check is fatal.
    ASSERT_NE(first.body, page);
    EXPECT_NE(first.body, second.body);
    const auto nonce_of = [](const CompletedPage& done) {
        const auto sources = directives(done.policy).at("style-src");
        // Drops the 7 characters before the number and the closing quote: "'nonce-42'" has 10
        // characters, so 2 are kept. It relies on the nonce being the last source.
        return sources.back().substr(7, sources.back().size() - 8);  // 'nonce-N'
    };
    EXPECT_EQ(first.body, "<style nonce=\"" + nonce_of(first) + "\"></style>");
    EXPECT_EQ(second.body, "<style nonce=\"" + nonce_of(second) + "\"></style>");
    // Decimal digits need no escaping in either the HTML attribute or the header.
    for (char c : nonce_of(first)) {
        EXPECT_TRUE(c >= '0' && c <= '9');
    }
}

// An explicit script-src or style-src replaces default-src for its kind of resource. A newly
// created directive therefore has to start with 'self', or the page's own files would be blocked
// as soon as a nonce or hash is added. default-src itself stays as it was.
TEST(ContentSecurityPolicy, ScriptNonceCreatesMissingDirectiveWithSelf) {
    const std::string page = "<script nonce=\"" + std::string(k_script_nonce_token) + "\"></script>";
    const std::vector<HashSource> hashes{{HashKind::style, "'sha256-S='"}};
    const auto done = complete_policy("default-src 'self'", page, hashes, [] { return std::uint64_t{7}; });
    const auto parsed = directives(done.policy);
    EXPECT_EQ(parsed.at("script-src"), (Sources{"'self'", "'nonce-7'"}));
    EXPECT_EQ(parsed.at("style-src"), (Sources{"'self'", "'sha256-S='"}));
    EXPECT_EQ(parsed.at("default-src"), (Sources{"'self'"}));
}

TEST(ContentSecurityPolicy, NothingToAddLeavesPolicyAsConfigured) {
    const auto done = complete_policy(configured_policy(), "<p>no placeholders</p>", {});
    // Compared as maps, so the directives may be written in another order, but the sources within
    // each one may not.
    EXPECT_EQ(directives(done.policy), directives(configured_policy()));
}

}  // namespace
}  // namespace voxlane::config
