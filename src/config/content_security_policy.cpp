/*
 * Builds the pages' Content-Security-Policy in two stages. First the service address is reduced to
 * its origin and put into a policy template. Then, for each page, the template is split into
 * directives, the page's nonce tokens are replaced by random numbers, and those numbers and the
 * matching hashes are added to the script and style directives before the text is joined again.
 * Page and policy are returned as a pair, because a nonce admits an element only if both carry it.
 */
#include "config/content_security_policy.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace voxlane::config {

namespace {

// WebKitGTK carries our command channel through a script message handler, which the policy does not
// govern; the channel's scheme and loopback origin stay admitted so a page written for either form
// keeps working.
constexpr std::string_view k_ipc_scheme = "ipc:";
constexpr std::string_view k_ipc_origin = "http://ipc.localhost";
constexpr std::string_view k_asset_origin = "https://asset.localhost";

struct ServiceOrigin {
    std::string scheme;  // "https" or "http"
    std::string host;    // with ":port" when the address names one
};

// Scheme and host[:port] of the service address; credentials and path are dropped.
ServiceOrigin origin_of(std::string_view url) {
    ServiceOrigin origin;
    // Without "://" the scheme stays empty, and the address then yields no sources.
    if (const auto scheme_end = url.find("://"); scheme_end != std::string_view::npos) {
        origin.scheme = std::string(url.substr(0, scheme_end));
        url.remove_prefix(scheme_end + 3);
    }
    // The path goes before the "@" is looked for, so "host/a@b" gives "host" and not "b".
    url = url.substr(0, url.find_first_of("/?#"));
    if (const auto at = url.rfind('@'); at != std::string_view::npos) {
        url.remove_prefix(at + 1);
    }
    origin.host = std::string(url);
    return origin;
}

bool is_loopback_host(std::string_view host) {
    // A bracketed IPv6 host contains colons itself, so it is cut after the bracket: "[::1]:3000"
    // gives "[::1]", "localhost:3000" gives "localhost". With no closing bracket, npos + 1 wraps
    // to 0 and the name is empty, which matches nothing.
    const auto name =
        host.starts_with('[') ? host.substr(0, host.find(']') + 1) : host.substr(0, host.find(':'));
    return name == "127.0.0.1" || name == "localhost" || name == "[::1]";
}

// The service's sources: https and wss for the address, or http and ws for a service on this
// machine (a test build's stand-in); plain http elsewhere would let the pages talk in the clear.
std::vector<std::string> service_sources(const ServiceOrigin& origin) {
    if (origin.scheme == "https") return {"https://" + origin.host, "wss://" + origin.host};
    if (origin.scheme == "http" && is_loopback_host(origin.host))
        return {"http://" + origin.host, "ws://" + origin.host};
    // An empty list leaves the service out of the policy instead of failing.
    return {};
}

struct Directive {
    std::string name;
    std::vector<std::string> sources;
};

// Cuts at semicolons, then at spaces; the first word of a part is the directive's name and the
// rest are its sources. Parts with no words, such as the one after a trailing semicolon, are
// dropped.
std::vector<Directive> split_policy(std::string_view policy) {
    std::vector<Directive> directives;
    while (!policy.empty()) {
        const auto end = policy.find(';');
        std::string_view text = policy.substr(0, end);
        policy = end == std::string_view::npos ? std::string_view{} : policy.substr(end + 1);
        Directive directive;
        while (!text.empty()) {
            const auto start = text.find_first_not_of(' ');
            if (start == std::string_view::npos) {
                break;
            }
            text.remove_prefix(start);
            const auto stop = text.find(' ');
            std::string token(text.substr(0, stop));
            // The remainder still starts with the space, which the next round skips along with any
            // repeated ones.
            text = stop == std::string_view::npos ? std::string_view{} : text.substr(stop);
            if (directive.name.empty()) {
                directive.name = std::move(token);
            } else {
                directive.sources.push_back(std::move(token));
            }
        }
        if (!directive.name.empty()) {
            directives.push_back(std::move(directive));
        }
    }
    return directives;
}

std::string join_policy(const std::vector<Directive>& directives) {
    std::string text;
    for (const auto& directive : directives) {
        if (!text.empty()) {
            text += "; ";
        }
        text += directive.name;
        for (const auto& source : directive.sources) {
            text += ' ';
            text += source;
        }
    }
    return text;
}

// Returns the first directive of that name or appends an empty one. Appending can move the
// vector's elements, so a reference from an earlier call must not be kept.
Directive& directive_named(std::vector<Directive>& directives, std::string_view name) {
    for (auto& directive : directives) {
        if (directive.name == name) {
            return directive;
        }
    }
    return directives.emplace_back(Directive{std::string(name), {}});
}

// Puts a fresh nonce in place of each occurrence of `token`; returns the nonces in page order.
std::vector<std::string> fill_nonces(std::string& page, std::string_view token, const NonceSource& nonce) {
    std::vector<std::string> nonces;
    std::size_t at = 0;
    while ((at = page.find(token, at)) != std::string::npos) {
        nonces.push_back(std::to_string(nonce()));
        page.replace(at, token.size(), nonces.back());
        // Continues behind the inserted number, whose length differs from the token's: with the
        // token at 100 and a 20-digit nonce, the next search starts at 120.
        at += nonces.back().size();
    }
    return nonces;
}

void extend(std::vector<Directive>& directives, std::string_view name, const std::vector<std::string>& nonces,
            std::span<const HashSource> hashes, HashKind kind) {
    const bool has_hash =
        std::ranges::any_of(hashes, [kind](const HashSource& hash) { return hash.kind == kind; });
    // An untouched directive matters here: creating an empty one would end the fallback to
    // default-src. Adding a nonce or hash also has a side effect, as browsers that support them
    // then ignore 'unsafe-inline' in the same directive.
    if (nonces.empty() && !has_hash) {
        return;
    }
    auto& sources = directive_named(directives, name).sources;
    // A newly created directive replaces default-src for its kind, so without 'self' the
    // application's own files would be blocked.
    if (std::ranges::find(sources, "'self'") == sources.end()) {
        sources.emplace_back("'self'");
    }
    for (const auto& value : nonces) {
        sources.push_back(fmt::format("'nonce-{}'", value));
    }
    for (const auto& hash : hashes) {
        if (hash.kind == kind) {
            sources.emplace_back(hash.source);
        }
    }
}

// Loops because getrandom may deliver fewer bytes than asked or be interrupted by a signal. After
// a false return the buffer may be partly filled and must not be used.
bool fill_random(void* buffer, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const ssize_t got = getrandom(bytes, size, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

std::string configured_policy(std::string_view api_base_url) {
    const auto sources = service_sources(origin_of(api_base_url));
    // The list is either empty or holds the HTTP source followed by the WebSocket one, so both
    // indices exist. The leading spaces are part of the inserted text, so an absent service leaves
    // no stray blank in the template.
    const std::string connect = sources.empty() ? "" : " " + sources[0] + " " + sources[1];
    // Images are not loaded over WebSocket, so the first source is enough.
    const std::string image = sources.empty() ? "" : " " + sources[0];
    return fmt::format(
        "default-src 'self' {ipc} {ipc_origin}; "
        "connect-src 'self' {ipc} {ipc_origin}{connect}; "
        "script-src 'self' 'unsafe-eval'; "
        "style-src 'self' 'unsafe-inline'; "
        "img-src 'self' data: blob: asset: {asset_origin}{image}; "
        "font-src 'self' data:; "
        "media-src 'self' blob: asset:; "
        "frame-src 'self'; "
        "object-src 'self' data:",
        fmt::arg("ipc", k_ipc_scheme), fmt::arg("ipc_origin", k_ipc_origin), fmt::arg("connect", connect),
        fmt::arg("image", image), fmt::arg("asset_origin", k_asset_origin));
}

std::uint64_t system_nonce() {
    std::uint64_t value = 0;
    if (fill_random(&value, sizeof value)) {
        return value;
    }
    // getrandom only fails on kernels without it; a guessable nonce would void the policy, so fall
    // back to the device and stop if even that is gone.
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    // A short read counts as failure, since the remaining bytes of the value would not be random.
    const bool ok = fd >= 0 && ::read(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
    if (fd >= 0) {
        ::close(fd);
    }
    if (!ok) {
        std::abort();
    }
    return value;
}

// Takes the page by value and edits it in place. Two script tokens filled with 7 and 9 add
// 'nonce-7' and 'nonce-9' to script-src.
CompletedPage complete_policy(std::string_view policy, std::string page, std::span<const HashSource> hashes,
                              const NonceSource& nonce) {
    auto directives = split_policy(policy);
    // The tokens are filled before the directives are extended, because the policy can list only
    // nonces already drawn.
    const auto script_nonces = fill_nonces(page, k_script_nonce_token, nonce);
    const auto style_nonces = fill_nonces(page, k_style_nonce_token, nonce);
    extend(directives, "script-src", script_nonces, hashes, HashKind::script);
    extend(directives, "style-src", style_nonces, hashes, HashKind::style);
    return {std::move(page), join_policy(directives)};
}

}  // namespace voxlane::config
