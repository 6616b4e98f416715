// The streaming endpoint's address, made from the service's API base URL.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace voxlane::transcription {

// Every "http://" becomes "ws://", then every "https://" becomes "wss://", and "/ws/transcribe" is
// appended. Nothing else is normalised: a base ending in "/" gives "//ws/transcribe".
[[nodiscard]] std::string websocket_address(std::string_view api_base_url);

struct WebSocketTarget {
    bool secure = false;
    std::string host;       // without the brackets of an IPv6 literal
    std::string port;       // the given port, else 80 or 443
    std::string authority;  // host and port as written, for the Host header
    std::string path;       // the request target, "/" when the address has none
};

// Splits a ws:// or wss:// address. Fails with a text for the connection error.
[[nodiscard]] std::expected<WebSocketTarget, std::string> parse_websocket_target(std::string_view address);

// Plain ws:// carries the token in the clear, so it is kept to this machine: true for an IP literal
// in 127.0.0.0/8 or ::1 (also IPv4-mapped), and for "localhost" when every address it resolved to
// is a loopback one (`resolved` holds those addresses as text). Any other name is refused unresolved.
[[nodiscard]] bool plain_websocket_allowed(std::string_view host, const std::vector<std::string>& resolved);
// True when `host` must be resolved before `plain_websocket_allowed` can decide.
[[nodiscard]] bool is_localhost_name(std::string_view host);
// "Plain ws:// is allowed only for loopback hosts, not {host}"
[[nodiscard]] std::string plain_websocket_refusal(std::string_view host);

}  // namespace voxlane::transcription
