/*
 * Builds the streaming address, splits an address into what a connection needs, and decides
 * whether a host may be reached without TLS. Parsing does not apply that last rule: for a target
 * that is not secure the caller asks plain_websocket_allowed, and for "localhost" it resolves the
 * name first.
 */
#include "transcription/websocket_address.h"

#include <fmt/format.h>

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <cctype>

namespace voxlane::transcription {

namespace {

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so a replacement is never scanned again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

bool is_loopback_literal(std::string_view host) {
    boost::system::error_code ec;
    auto address = boost::asio::ip::make_address(std::string(host), ec);
    if (ec) return false;
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6()).is_loopback();
    return address.is_loopback();
}

}  // namespace

std::string websocket_address(std::string_view api_base_url) {
    auto address = replace_all(std::string(api_base_url), "http://", "ws://");
    address = replace_all(std::move(address), "https://", "wss://");
    return fmt::format("{}/ws/transcribe", address);
}

std::expected<WebSocketTarget, std::string> parse_websocket_target(std::string_view address) {
    WebSocketTarget target;
    std::string_view rest;
    if (address.starts_with("ws://")) {
        rest = address.substr(5);
    } else if (address.starts_with("wss://")) {
        target.secure = true;
        rest = address.substr(6);
    } else {
        return std::unexpected(fmt::format("URL scheme not supported: {}", address));
    }
    const auto authority_end = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, authority_end);
    target.path = authority_end == std::string_view::npos ? "/" : std::string(rest.substr(authority_end));
    if (target.path.front() != '/') target.path.insert(0, "/");
    if (authority.find('@') != std::string_view::npos)
        return std::unexpected("URL error: credentials in the address are not supported");

    std::string_view host = authority;
    std::string_view port;
    // Brackets are handled first because the colons inside them do not start a port: "[::1]:8080"
    // gives host "::1" and port "8080".
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::unexpected("URL error: invalid IPv6 address");
        host = authority.substr(1, close - 1);
        const auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (!after.starts_with(':')) return std::unexpected("URL error: invalid port");
            port = after.substr(1);
        }
    } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty()) return std::unexpected("URL error: empty host");
    if (!port.empty()) {
        // At most five digits reach std::stoul, so it cannot throw; 99999 passes this check and
        // fails the range check.
        const bool digits =
            port.size() <= 5 && std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; });
        if (!digits || std::stoul(std::string(port)) > 65535)
            return std::unexpected("URL error: invalid port number");
    }
    target.host = std::string(host);
    // "host:" with nothing after the colon also gets the default port.
    target.port = port.empty() ? (target.secure ? "443" : "80") : std::string(port);
    target.authority = std::string(authority);
    return target;
}

bool is_localhost_name(std::string_view host) {
    std::string lower(host);
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF.
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower == "localhost" || lower == "localhost.";
}

bool plain_websocket_allowed(std::string_view host, const std::vector<std::string>& resolved) {
    if (is_loopback_literal(host)) return true;
    // An empty list is refused here because all_of would return true for it.
    if (!is_localhost_name(host) || resolved.empty()) return false;
    // One address outside loopback refuses the name, as the connection may be made to any of them.
    return std::ranges::all_of(resolved, [](const std::string& a) { return is_loopback_literal(a); });
}

std::string plain_websocket_refusal(std::string_view host) {
    return fmt::format("Plain ws:// is allowed only for loopback hosts, not {}", host);
}

}  // namespace voxlane::transcription
