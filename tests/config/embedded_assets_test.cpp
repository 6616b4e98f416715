// The table the build embedded, against the web build output it came from.
#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config/asset_resolver.h"
#include "config/asset_table.h"
#include "config/content_security_policy.h"

namespace voxlane::config {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps carriage returns and other bytes as they are on disk, so the comparisons and
// hashes see the exact file. A file that cannot be opened gives an empty string rather than an
// error, and shows up as a mismatch in the test that asked for it.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Gives the text's hash in the quoted form a Content-Security-Policy header uses. The text is
// taken by value because its line ends are edited before hashing.
std::string sha256_source(std::string text) {
    // Only the carriage return is erased and `at` stays put, now on the line feed, so the search
    // goes on from there. "a\r\nb\r\n" loses the bytes at 1 and then at 3, leaving "a\nb\n"; a
    // carriage return with no line feed after it stays.
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) {
        text.erase(at, 1);
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    // The length macro counts the terminating null: 32 digest bytes make 44 characters plus one.
    // The original variant is the padded standard alphabet, not the URL-safe one.
    char base64[sodium_base64_ENCODED_LEN(sizeof digest, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(base64) + "'";
}

// Builds the keys the table should hold: a leading slash, then the path below the build folder
// with forward slashes on every platform, so assets/x.js becomes "/assets/x.js". Directories are
// skipped because only files have entries.
std::set<std::string> dist_keys() {
    std::set<std::string> keys;
    for (const auto& item : fs::recursive_directory_iterator(VOXLANE_WEB_DIST)) {
        if (item.is_regular_file()) {
            keys.insert("/" + fs::relative(item.path(), VOXLANE_WEB_DIST).generic_string());
        }
    }
    return keys;
}

TEST(EmbeddedAssets, HoldsEveryFileOfTheBuildOutput) {
    std::set<std::string> embedded;
    for (const auto& entry : k_embedded_assets.files) {
        embedded.insert(std::string(entry.key));
    }
    // Comparing whole sets catches a missing file as well as a leftover one. A repeated key would
    // vanish in the set; the pointer comparison in the next test catches that.
    EXPECT_EQ(embedded, dist_keys());
    EXPECT_TRUE(embedded.contains("/index.html"));
    EXPECT_TRUE(embedded.contains("/overlay.html"));
}

TEST(EmbeddedAssets, EveryKeyFindsItsOwnEntryAndNothingElseMatches) {
    for (const auto& entry : k_embedded_assets.files) {
        const AssetEntry* found = k_embedded_assets.find(entry.key);
        ASSERT_NE(found, nullptr) << entry.key;
        // Compares addresses, not contents, so two entries with the same key would fail here for
        // one of them.
        EXPECT_EQ(found, &entry);
        // One character too many and a missing leading slash must both miss, which rules out
        // prefix and suffix matching.
        EXPECT_EQ(k_embedded_assets.find(std::string(entry.key) + "x"), nullptr);
        EXPECT_EQ(k_embedded_assets.find(std::string(entry.key).substr(1)), nullptr);
    }
    EXPECT_EQ(k_embedded_assets.find("/INDEX.HTML"), nullptr);
    EXPECT_EQ(k_embedded_assets.find(""), nullptr);
    EXPECT_FALSE(k_embedded_assets.get("/no-such-file.js"));
}

TEST(EmbeddedAssets, NonPagesDecompressToTheBuiltFiles) {
    for (const auto& entry : k_embedded_assets.files) {
        // Pages differ from their built files because they are rewritten when embedded, so a byte
        // comparison would fail for them.
        if (entry.key.ends_with(".html")) {
            continue;
        }
        const auto contents = k_embedded_assets.get(entry.key);
        ASSERT_TRUE(contents) << entry.key;
        // The leading slash has to go: joining a filesystem path with an absolute one discards the
        // left side, and the read would then miss the build folder.
        EXPECT_EQ(*contents, read_file(fs::path(VOXLANE_WEB_DIST) / entry.key.substr(1))) << entry.key;
    }
}

TEST(EmbeddedAssets, GlobalHashesAreThoseOfEveryScript) {
    // A multiset, because two scripts with the same contents give the same hash twice and the
    // table must list both. Order does not matter.
    std::multiset<std::string> expected;
    for (const auto& key : dist_keys()) {
        if (key.ends_with(".js")) {
            expected.insert(sha256_source(read_file(fs::path(VOXLANE_WEB_DIST) / key.substr(1))));
        }
    }
    std::multiset<std::string> actual;
    for (const auto& hash : k_embedded_assets.global_hashes) {
        EXPECT_EQ(hash.kind, HashKind::script);
        actual.insert(std::string(hash.source));
    }
    // Without this, a build folder with no scripts would match an empty hash list and the test
    // would pass without checking a hash.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(actual, expected);
}

TEST(EmbeddedAssets, CrLfIsNormalisedBeforeHashing) {
    EXPECT_EQ(sha256_source("a\r\nb\r\n"), sha256_source("a\nb\n"));
    // Only the pair is normalised; a lone carriage return still counts towards the hash.
    EXPECT_NE(sha256_source("a\rb"), sha256_source("ab"));
}

TEST(EmbeddedAssets, PagesAreRewrittenForThePolicy) {
    const auto index = k_embedded_assets.get("/index.html");
    const auto overlay = k_embedded_assets.get("/overlay.html");
    ASSERT_TRUE(index && overlay);
    EXPECT_EQ(index->find(k_style_nonce_token), std::string::npos);
    const auto token_at = overlay->find(std::string("<style nonce=\"") + std::string(k_style_nonce_token));
    ASSERT_NE(token_at, std::string::npos);
    // The searched prefix is 14 characters long, so the token itself starts at token_at + 14.
    // Searching from 20 begins inside it and finds only a later occurrence, of which there must be
    // none.
    EXPECT_EQ(overlay->find(k_style_nonce_token, token_at + 20), std::string::npos);

    // The hashes of the main page's inline scripts (the theme's, then the loader of its code) are the
    // page's own; the overlay has no inline script.
    std::vector<std::string> inline_scripts;
    // Matches only tags without attributes, so scripts loaded by src are passed over. Adding 8,
    // the length of the tag, moves to the script's first character, and the next search starts
    // from there.
    for (auto at = index->find("<script>"); at != std::string::npos; at = index->find("<script>", at)) {
        at += 8;
        inline_scripts.push_back(index->substr(at, index->find("</script>", at) - at));
    }
    ASSERT_EQ(inline_scripts.size(), 2u);
    EXPECT_NE(inline_scripts[0].find("localStorage.getItem('theme')"), std::string::npos);
    EXPECT_NE(inline_scripts[1].find("script.type = 'module'"), std::string::npos);
    const auto index_hashes = k_embedded_assets.hashes_for_page("/index.html");
    const auto globals = k_embedded_assets.global_hashes.size();
    // A page's list starts with the global hashes, and its own follow in document order, so the
    // two inline scripts sit at indexes globals and globals + 1. The size is asserted first
    // because those indexes are read next.
    ASSERT_EQ(index_hashes.size(), globals + 2);
    EXPECT_EQ(index_hashes[globals].source, sha256_source(inline_scripts[0]));
    EXPECT_EQ(index_hashes[globals + 1].source, sha256_source(inline_scripts[1]));
    // A page without inline scripts and a path that is no page both get the global hashes and
    // nothing more.
    EXPECT_EQ(k_embedded_assets.hashes_for_page("/overlay.html").size(),
              k_embedded_assets.global_hashes.size());
    EXPECT_EQ(k_embedded_assets.hashes_for_page("/assets/x.js").size(),
              k_embedded_assets.global_hashes.size());
}

TEST(EmbeddedAssets, ServedIndexAdmitsItsThemeScript) {
    const AssetResolver resolver(k_embedded_assets, configured_policy());
    // "/settings" is not a file in the table; the resolver answers such a route with the main
    // page, whose body must be the embedded text unchanged.
    const auto page = resolver.get("/settings");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->mime_type, "text/html");
    EXPECT_EQ(*k_embedded_assets.get("/index.html"), page->body);
    // The policy is expected as the first header; `at` throws if there are none.
    const auto& policy = page->headers.at(0).second;
    for (const auto& hash : k_embedded_assets.hashes_for_page("/index.html")) {
        EXPECT_NE(policy.find(hash.source), std::string::npos) << hash.source;
    }
    // Browsers ignore 'unsafe-inline' once a directive also holds a nonce or hash, so the text is
    // matched up to its semicolon to show that nothing was added to style-src for this page.
    EXPECT_NE(policy.find("style-src 'self' 'unsafe-inline'; "), std::string::npos);
}

}  // namespace
}  // namespace voxlane::config
