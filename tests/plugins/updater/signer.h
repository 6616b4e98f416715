// Makes minisign key pairs and signatures for the tests, with libsodium, in the files' own formats.
#pragma once

#include <sodium.h>

#include <array>
#include <stdexcept>
#include <string>

namespace voxlane::test {

inline std::string base64(const std::string& bytes) {
    // The macro's length includes the terminating NUL: 3 bytes give 4 characters plus 1, so 5.
    // Empty input gives 1 and ends as an empty string.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

// Each object holds its own random key pair and key id, so two signers differ in both, and a
// signature by one names a key the other does not have.
struct Signer {
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};
    std::string key_id;

    Signer() {
        // sodium_init() returns 1 when the library is already set up, so only a negative result is
        // a failure and several signers can be made in one process.
        if (sodium_init() < 0) throw std::runtime_error("libsodium");
        crypto_sign_keypair(pk.data(), sk.data());
        key_id.resize(8);
        randombytes_buf(key_id.data(), key_id.size());
    }

    // The configuration form: Base64 of the public-key file, no "=" fill.
    std::string public_key_config() const {
        // Two algorithm letters, the 8-byte key id and the 32-byte key make 42 bytes, which encode
        // to 56 characters.
        std::string raw = "Ed" + key_id + std::string(reinterpret_cast<const char*>(pk.data()), pk.size());
        std::string file = "untrusted comment: minisign public key test\n" + base64(raw) + "\n";
        // The key line is Base64 already, so the key itself ends up encoded twice.
        std::string b64 = base64(file);
        while (b64.ends_with('=')) b64.pop_back();
        return b64;
    }

    std::string sign_bytes(const std::string& message) const {
        // An Ed25519 signature has a fixed 64 bytes, so no length needs to be read back.
        std::string sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                             sk.data());
        return sig;
    }

    // The feed's form: Base64 of the signature file. `prehashed` is minisign's default ("ED").
    std::string signature(const std::string& package, bool prehashed = true) const {
        std::string signed_part = package;
        if (prehashed) {
            // The 64-byte BLAKE2b digest takes the place of the package as the signed message. The
            // hash reads from `package`, not from the string being overwritten.
            signed_part.assign(crypto_generichash_BYTES_MAX, '\0');
            crypto_generichash(reinterpret_cast<unsigned char*>(signed_part.data()), signed_part.size(),
                               reinterpret_cast<const unsigned char*>(package.data()), package.size(),
                               nullptr, 0);
        }
        std::string sig = sign_bytes(signed_part);
        std::string trusted = "timestamp:1700000000\tfile:voxlane";
        // The second signature covers the 64 raw signature bytes followed by the comment text
        // without its "trusted comment: " label. This ties the comment to this one signature.
        std::string global = sign_bytes(sig + trusted);
        std::string file = "untrusted comment: signature from minisign secret key\n" +
                           base64((prehashed ? "ED" : "Ed") + key_id + sig) +
                           "\ntrusted comment: " + trusted + "\n" + base64(global) + "\n";
        return base64(file);
    }
};

}  // namespace voxlane::test
