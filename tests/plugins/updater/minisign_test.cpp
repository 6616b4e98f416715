/*
 * Checks that minisign verification accepts a signature only for the exact package and key, using
 * key pairs made afresh by Signer. Each test parses the signer's public key first and then passes
 * it, with a message and a signature, to verify_minisign. The refusals are compared by their full
 * error text, so a case cannot pass by failing for another reason.
 */
#include "framework/plugins/updater/minisign.h"

#include <gtest/gtest.h>

#include "plugins/updater/signer.h"

using namespace voxlane::framework::plugins;
using voxlane::test::Signer;

TEST(Minisign, AcceptsOnlyTheKeysOwnSignatureOfTheExactPackage) {
    Signer signer, stranger;
    auto key = parse_minisign_public_key(signer.public_key_config());
    ASSERT_TRUE(key) << key.error();
    const std::string package = "new executable bytes";

    EXPECT_TRUE(verify_minisign(*key, package, signer.signature(package, true)));
    // With false the signature covers the package bytes themselves instead of their hash. Both
    // forms must verify with the same key.
    EXPECT_TRUE(verify_minisign(*key, package, signer.signature(package, false)));

    struct Case {
        const char* name;
        std::string message;
        std::string signature;
        const char* error;
    } cases[] = {
        {"tampered package", package + "!", signer.signature(package),
         "the signature does not match the package"},
        {"other key", package, stranger.signature(package), "the signature was made with another key"},
        {"garbage", package, "bm90IGEgc2lnbmF0dXJl", "the signature is malformed"},
        {"empty", package, "", "the signature is malformed"},
    };
    for (const auto& c : cases) {
        auto result = verify_minisign(*key, c.message, c.signature);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
    }
}

TEST(Minisign, RefusesAChangedTrustedComment) {
    Signer signer;
    auto key = parse_minisign_public_key(signer.public_key_config());
    ASSERT_TRUE(key);
    // A valid file whose trusted comment is changed afterwards.
    std::string b64 = signer.signature("pkg");
    // Decoded bytes are fewer than Base64 characters, so a buffer of the encoded size is large
    // enough. It is cut to the real length afterwards.
    std::string decoded(b64.size(), '\0');
    std::size_t length = 0;
    sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), b64.data(),
                      b64.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
    decoded.resize(length);
    auto at = decoded.find("file:voxlane");
    ASSERT_NE(at, std::string::npos);
    // Both texts have 12 characters, so the layout of the file does not move. The signature over
    // the package still fits; what no longer fits is the second signature, which covers the
    // trusted comment.
    decoded.replace(at, 12, "file:other!!");
    EXPECT_EQ(verify_minisign(*key, "pkg", decoded).error(), "the signature does not match the package");
}

TEST(Minisign, RefusesKeysInAnotherForm) {
    for (const char* text : {"", "not base64 at all", "dW50cnVzdGVkIGNvbW1lbnQ6IHgKYWJj"})
        EXPECT_EQ(parse_minisign_public_key(text).error(), "The update key is not a minisign public key")
            << text;
}
