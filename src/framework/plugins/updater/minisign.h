// Verification of minisign (Ed25519) signatures of update packages.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace voxlane::framework::plugins {

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

// Reads a public key given as the Base64 of the minisign public-key file (comment line, key line), or as
// that file's text itself. Error: "The update key is not a minisign public key".
[[nodiscard]] std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view text);

// Checks `signature`, the Base64 of a minisign signature file (or its text), over `message`: the
// signature line (pure or pre-hashed Ed25519) and the trusted comment's global signature.
// Errors: "the signature is malformed", "the signature was made with another key",
// "the signature does not match the package".
[[nodiscard]] std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key,
                                                               std::string_view message,
                                                               std::string_view signature);

}  // namespace voxlane::framework::plugins
