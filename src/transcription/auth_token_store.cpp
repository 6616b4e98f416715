#include "transcription/auth_token_store.h"

#include <array>
#include <chrono>
#include <expected>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "framework/json_input.h"
#include "framework/log.h"

namespace voxlane::transcription {

namespace {

std::shared_ptr<spdlog::logger> auth_log() { return log::module("auth"); }

// The token's parts split at every "."; empty parts count, so "a..b" has three.
std::vector<std::string_view> split_parts(std::string_view token) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = token.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(token.substr(start));
            return parts;
        }
        parts.push_back(token.substr(start, dot - start));
        start = dot + 1;
    }
}

// base64url without padding (RFC 4648 section 5). The error texts name positions only, never the
// input: they end up in log records and the input is part of the token.
std::expected<std::string, std::string> decode_base64url(std::string_view text) {
    static constexpr auto k_table = [] {
        std::array<std::int8_t, 256> t{};
        t.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
        return t;
    }();
    if (text.size() % 4 == 1) return std::unexpected(std::string("invalid length"));
    std::string out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto value = k_table[static_cast<unsigned char>(text[i])];
        if (value < 0) return std::unexpected("invalid symbol at offset " + std::to_string(i));
        acc = (acc << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    // The bits left over from the last symbol must be zero, or two texts would decode alike.
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0)
        return std::unexpected(std::string("invalid last symbol"));
    return out;
}

enum class ClaimsError { Format, Decode, Parse };

struct ClaimsFailure {
    ClaimsError kind;
    std::string detail;
};

std::expected<nlohmann::json, ClaimsFailure> read_claims(std::string_view token) {
    auto parts = split_parts(token);
    if (parts.size() != 3) return std::unexpected(ClaimsFailure{ClaimsError::Format, {}});
    auto bytes = decode_base64url(parts[1]);
    if (!bytes) return std::unexpected(ClaimsFailure{ClaimsError::Decode, bytes.error()});
    auto claims = framework::parse_json_input(*bytes);
    if (!claims) return std::unexpected(ClaimsFailure{ClaimsError::Parse, std::move(claims.error())});
    return std::move(*claims);
}

}  // namespace

void AuthTokenStore::set(std::optional<std::string> token) {
    std::unique_lock lock(m_mutex);
    m_token.swap(token);
    // Inside the lock: a reader that sees the new count and then reads gets this token or a later one.
    m_generation.fetch_add(1, std::memory_order_acq_rel);
    lock.unlock();
    // The previous token (now in `token`) is released here, outside the lock.
}

std::optional<std::string> AuthTokenStore::get() const {
    std::shared_lock lock(m_mutex);
    return m_token;
}

bool AuthTokenStore::is_authenticated() const {
    std::shared_lock lock(m_mutex);
    return m_token.has_value();
}

bool AuthTokenStore::is_valid(std::uint64_t margin_seconds, std::uint64_t now_seconds) const {
    auto token = get();
    if (!token) {
        auth_log()->debug("Token validation: no token present");
        return false;
    }
    auto claims = read_claims(*token);
    if (!claims) {
        switch (claims.error().kind) {
            case ClaimsError::Format:
                auth_log()->warn("Token validation: invalid JWT format (expected 3 parts)");
                break;
            case ClaimsError::Decode:
                auth_log()->warn("Token validation: base64 decode failed: {}", claims.error().detail);
                break;
            case ClaimsError::Parse:
                auth_log()->warn("Token validation: JSON parse failed: {}", claims.error().detail);
                break;
        }
        return false;
    }
    std::uint64_t exp = 0;
    if (claims->is_object()) {
        auto it = claims->find("exp");
        // Only a whole number from 0 to 2^64-1 counts; fractions, exponents, strings and negatives give 0.
        if (it != claims->end() && it->is_number_unsigned()) exp = it->get<std::uint64_t>();
    }
    // Written as exp - margin > now so that a margin near 2^64 cannot wrap around.
    const bool valid = exp > now_seconds && exp - now_seconds > margin_seconds;
    if (!valid) {
        const std::uint64_t remaining = exp > now_seconds ? exp - now_seconds : 0;
        auth_log()->info("Token validation: expired or expiring soon (remaining: {}s, threshold: {}s)",
                         remaining, margin_seconds);
    }
    return valid;
}

std::optional<std::string> AuthTokenStore::user_id() const {
    auto token = get();
    if (!token) return std::nullopt;
    auto claims = read_claims(*token);
    if (!claims) {
        if (claims.error().kind == ClaimsError::Format) auth_log()->warn("get_user_id: invalid JWT format");
        return std::nullopt;
    }
    if (!claims->is_object()) return std::nullopt;
    auto it = claims->find("sub");
    if (it == claims->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

AuthTokenStore& auth_token_store() {
    static AuthTokenStore store;
    return store;
}

void set_auth_token(std::optional<std::string> token) { auth_token_store().set(std::move(token)); }
std::optional<std::string> get_auth_token() { return auth_token_store().get(); }
bool is_authenticated() { return auth_token_store().is_authenticated(); }

bool is_token_valid(std::uint64_t margin_seconds) {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    return auth_token_store().is_valid(margin_seconds, seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0);
}

std::optional<std::string> get_user_id() { return auth_token_store().user_id(); }
std::uint64_t token_generation() { return auth_token_store().generation(); }

}  // namespace voxlane::transcription
