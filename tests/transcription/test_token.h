// Access tokens for tests: three base64url parts with the claims given, and a fake signature.
#pragma once

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace voxlane::test {

inline std::string base64url(std::string_view bytes, bool pad = false) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        acc = (acc << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += alphabet[(acc >> bits) & 63];
        }
    }
    if (bits > 0) out += alphabet[(acc << (6 - bits)) & 63];
    while (pad && out.size() % 4) out += '=';
    return out;
}

inline std::string jwt(std::string_view claims_json) {
    return base64url(R"({"alg":"HS256","typ":"JWT"})") + "." + base64url(claims_json) + ".c2lnbmF0dXJl";
}

// A token that stays valid for an hour from now, for the user `sub`.
inline std::string fresh_jwt(std::string_view sub) {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return jwt(fmt::format(R"({{"sub":"{}","exp":{}}})", sub, now + 3600));
}

}  // namespace voxlane::test
