/*
 * Follows a request path through the asset resolver: normalisation to a key, fallback to another
 * page, decompression, content type and the policy header on pages. Normalisation is tested alone
 * as a plain function; most other tests share a small in-memory table and a resolver over it.
 * GoogleTest builds both anew for each test, so no state passes between them. Many expectations
 * rest on the fallback to the main page, so a path with no match usually yields that page and not
 * a failure.
 */
#include "config/asset_resolver.h"

#include <gtest/gtest.h>

#include <string>

#include "config/asset_fixture.h"

namespace voxlane::config {
namespace {

// The length is given explicitly because the bytes contain zeros; without it the string would end
// at the first one. Both samples are just the first 16 bytes of their format, enough to recognise
// it but not a usable file.
const std::string k_png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
const std::string k_wav = std::string("RIFF\x24\0\0\0WAVEfmt ", 16);

// The resolver is built from the fixture's table, so `fixture` must stay declared first: members
// are initialised in declaration order and destroyed in reverse.
class AssetResolverTest : public ::testing::Test {
  protected:
    // The contents are chosen to set name against content: a PNG body under an .svg name and a WAV
    // body under .bin. Only the overlay page carries a style nonce token, and only the main page
    // has a hash of its own beside the global one. The last key is U+FFFD in UTF-8, which a path
    // with invalid bytes turns into.
    testing::AssetFixture fixture{
        {
            {"/index.html", "<html>main</html>"},
            {"/overlay.html", "<style nonce=\"" + std::string(k_style_nonce_token) +
                                  "\">html{background:transparent}</style>"},
            {"/docs/index.html", "<html>docs</html>"},
            {"/assets/main-AbC12345.js", "console.log(1)"},
            {"/assets/index-AbC12345.css", "body{}"},
            {"/animations/trophy-gold.json", "{}"},
            {"/images/flags/de.png", k_png},
            {"/icons/apps/slack.svg", k_png},  // an SVG is an SVG whatever its first bytes say
            {"/voxlane-logo.svg", "<svg/>"},
            {"/sounds/start.wav", k_wav},
            {"/sounds/README.md", "# Sounds"},
            {"/data.bin", k_wav},
            {"/caf\xC3\xA9 menu.txt", "menu"},
            {"/\xEF\xBF\xBD", "replacement"},
        },
        {"'sha256-G='"},
        {{"/index.html", {"'sha256-theme='"}}, {"/overlay.html", {}}, {"/docs/index.html", {}}}};
    AssetResolver resolver{fixture.table, "script-src 'self'; style-src 'self' 'unsafe-inline'"};
};

// Query and fragment are cut before percent-decoding, so an encoded question mark, as in "/a%3Fb",
// stays part of the key. Just one trailing slash is removed: "/settings//" keeps one. Malformed
// escapes such as "%zz" or "%4" stay as text, while well-formed escapes that decode to invalid
// UTF-8 become U+FFFD, a single one for the cut-off sequence E2 82.
TEST(AssetKeyForPath, Normalisation) {
    struct Case {
        std::string path;
        std::string key;
    };
    const Case cases[] = {
        {"", "/index.html"},
        {"/", "/index.html"},
        {"/index.html", "/index.html"},
        {"/index.html?x=1", "/index.html"},
        {"/index.html#top", "/index.html"},
        {"/settings?tab=a#b", "/settings"},
        {"/settings/", "/settings"},
        {"/settings//", "/settings/"},
        {"/a%20b.js", "/a b.js"},
        {"/caf%C3%A9", "/caf\xC3\xA9"},
        {"/%FF", "/\xEF\xBF\xBD"},
        {"/%E2%82", "/\xEF\xBF\xBD"},
        {"/%zz", "/%zz"},
        {"/%4", "/%4"},
        {"/a%3Fb", "/a?b"},
        {"//double", "//double"},
        {"/?only=query", "/index.html"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(asset_key_for_path(c.path), c.key) << c.path;
    }
}

// A path without an exact match can still find its page: "/overlay" reaches overlay.html and
// "/docs" reaches docs/index.html. Whatever matches nothing gets the main page, which lets
// client-side routes such as "/settings/general/" load. That includes a script requested in the
// wrong case, which returns HTML and not an error.
TEST_F(AssetResolverTest, PathsAndFallbacks) {
    struct Case {
        std::string path;
        std::string body;
    };
    const Case cases[] = {
        {"/", "<html>main</html>"},
        {"/settings", "<html>main</html>"},
        {"/settings/general/", "<html>main</html>"},
        {"/overlay", ""},  // ".html" fallback; body checked below
        {"/docs", "<html>docs</html>"},
        {"/docs/", "<html>docs</html>"},
        {"/assets/main-AbC12345.js?v=2#x", "console.log(1)"},
        {"/assets/MAIN-AbC12345.js", "<html>main</html>"},  // case matters
        {"/caf%C3%A9%20menu.txt", "menu"},
        {"/%FF", "replacement"},
        {"/../index.html", "<html>main</html>"},
    };
    for (const auto& c : cases) {
        const auto asset = resolver.get(c.path);
        ASSERT_TRUE(asset) << c.path;
        // This body contains a nonce that changes on each load, so only its fixed part can be
        // compared.
        if (c.path == "/overlay") {
            EXPECT_NE(asset->body.find("html{background:transparent}"), std::string::npos);
        } else {
            EXPECT_EQ(asset->body, c.body) << c.path;
        }
    }
}

// The main page is the last fallback, so a table without one is needed to see a lookup come back
// empty.
TEST_F(AssetResolverTest, NotFoundWithoutIndexPage) {
    testing::AssetFixture bare(std::vector<std::pair<std::string, std::string>>{{"/a.js", "x"}});
    const AssetResolver without_index(bare.table, "script-src 'self'");
    EXPECT_FALSE(without_index.get("/missing"));
    EXPECT_TRUE(without_index.get("/a.js"));
}

TEST_F(AssetResolverTest, ContentTypes) {
    struct Case {
        std::string path;
        std::string type;
    };
    const Case cases[] = {
        {"/", "text/html"},
        {"/assets/main-AbC12345.js", "text/javascript"},
        {"/assets/index-AbC12345.css", "text/css"},
        {"/animations/trophy-gold.json", "application/json"},
        {"/images/flags/de.png", "image/png"},
        {"/icons/apps/slack.svg", "image/svg+xml"},
        {"/voxlane-logo.svg", "image/svg+xml"},
        {"/sounds/start.wav", "audio/x-wav"},
        {"/sounds/README.md", "text/html"},
        {"/data.bin", "audio/x-wav"},
        {"/caf%C3%A9%20menu.txt", "text/html"},
    };
    for (const auto& c : cases) {
        const auto asset = resolver.get(c.path);
        ASSERT_TRUE(asset) << c.path;
        EXPECT_EQ(asset->mime_type, c.type) << c.path;
    }
}

// The header follows the file that is served, not the path or the content type.
// "/sounds/nothing-here" falls back to the main page and carries a policy, whereas README.md is
// reported as text/html and carries none.
TEST_F(AssetResolverTest, PolicyHeaderOnHtmlHitsOnly) {
    for (const std::string path : {"/", "/settings", "/overlay.html", "/docs", "/sounds/nothing-here"}) {
        const auto asset = resolver.get(path);
        ASSERT_TRUE(asset);
        ASSERT_EQ(asset->headers.size(), 1U) << path;
        EXPECT_EQ(asset->headers[0].first, "Content-Security-Policy");
    }
    for (const std::string path : {"/assets/main-AbC12345.js", "/images/flags/de.png", "/sounds/README.md",
                                   "/sounds/start.wav", "/animations/trophy-gold.json"}) {
        const auto asset = resolver.get(path);
        ASSERT_TRUE(asset);
        EXPECT_TRUE(asset->headers.empty()) << path;
    }
}

// The global hash comes before the page's own, both after the configured script sources. The route
// "/settings" gets the hashes of the main page because that is the page served.
TEST_F(AssetResolverTest, IndexCarriesGlobalAndPageHashes) {
    const auto asset = resolver.get("/settings");
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->headers[0].second,
              "script-src 'self' 'sha256-G=' 'sha256-theme='; style-src 'self' 'unsafe-inline'");
}

TEST_F(AssetResolverTest, OverlayNonceFreshPerLoadAndEqualToHeader) {
    const auto first = resolver.get("/overlay.html");
    const auto second = resolver.get("/overlay.html");
    ASSERT_TRUE(first && second);
    const auto nonce_in = [](const framework::Asset& asset) {
        const auto& header = asset.headers[0].second;
        const auto at = header.find("'nonce-");
        EXPECT_NE(at, std::string::npos);
        // Seven is the length of the quote plus "nonce-", and the value runs to the closing quote.
        // In "'nonce-42'" it starts at 7, the quote is at 9, and two characters remain.
        return header.substr(at + 7, header.find('\'', at + 7) - at - 7);
    };
    EXPECT_NE(nonce_in(*first), nonce_in(*second));
    // The browser applies a nonce only if the attribute and the header agree, so body and header
    // of the same response are compared with each other.
    EXPECT_EQ(first->body, "<style nonce=\"" + nonce_in(*first) + "\">html{background:transparent}</style>");
    EXPECT_EQ(
        first->headers[0].second,
        "script-src 'self' 'sha256-G='; style-src 'self' 'unsafe-inline' 'nonce-" + nonce_in(*first) + "'");
}

}  // namespace
}  // namespace voxlane::config
