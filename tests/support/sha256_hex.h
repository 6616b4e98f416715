// The SHA-256 of some bytes in lower-case hex, as the stand-in service logs each binary message it
// receives. Link the test with OpenSSL::Crypto.
#pragma once

#include <openssl/sha.h>

#include <cstdint>
#include <string>
#include <vector>

namespace voxlane::test {

inline std::string sha256_hex(const std::vector<std::uint8_t>& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(bytes.data(), bytes.size(), digest);
    constexpr const char* k_digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : digest) {
        hex += k_digits[b >> 4];
        hex += k_digits[b & 15];
    }
    return hex;
}

}  // namespace voxlane::test
