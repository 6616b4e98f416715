/*
 * Answers a webview's request from the embedded table. The path is normalised to a key, a list of
 * fallbacks picks the entry, and the decompressed contents decide the type together with the key.
 * HTML then gets its nonces and the matching policy header; other files pass through unchanged.
 * From the lookup on, the entry's own key is used, not the requested one.
 */
#include "config/asset_resolver.h"

#include <array>
#include <cstdint>
#include <utility>

#include "framework/utf8_text.h"

namespace voxlane::config {

namespace {

using framework::sanitise_utf8;

bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

std::string_view extension_of(std::string_view key) {
    const auto slash = key.rfind('/');
    const auto dot = key.rfind('.');
    // A dot before the last slash belongs to a directory: "/v1.2/readme" has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return {};
    }
    return key.substr(dot + 1);
}

std::optional<std::string_view> sniffed_type(std::string_view b) {
    struct Signature {
        std::string_view prefix;
        std::string_view type;
    };
    // The wasm prefix needs its explicit length: it begins with a NUL, so measured as a C string
    // it would be empty and match all contents.
    static constexpr std::array<Signature, 9> k_signatures{{
        {"\x89PNG\r\n\x1A\n", "image/png"},
        {"\xFF\xD8\xFF", "image/jpeg"},
        {"GIF87a", "image/gif"},
        {"GIF89a", "image/gif"},
        {"wOFF", "font/woff"},
        {"wOF2", "font/woff2"},
        {std::string_view("\0asm", 4), "application/wasm"},
        {"%PDF-", "application/pdf"},
        {"OggS", "audio/ogg"},
    }};
    for (const auto& signature : k_signatures) {
        if (b.starts_with(signature.prefix)) {
            return signature.type;
        }
    }
    // The form name sits at bytes 8 to 11, hence the length check. Other RIFF forms fall through
    // to the extension.
    if (b.size() >= 12 && b.starts_with("RIFF")) {
        const auto form = b.substr(8, 4);
        if (form == "WAVE") return "audio/x-wav";
        if (form == "WEBP") return "image/webp";
    }
    return std::nullopt;
}

}  // namespace

std::string asset_key_for_path(std::string_view request_path) {
    // Cut before decoding, so an encoded "?" or "#" remains part of the file name. "/docs/?x=1"
    // becomes "/docs/", then "/docs".
    std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
    if (path.ends_with('/')) {
        path.remove_suffix(1);
    }
    std::string decoded = sanitise_utf8(framework::percent_decode(path).bytes);
    if (decoded.empty()) {
        decoded = "index.html";
    }
    // One leading slash is dropped and one put back, so "a.js" and "/a.js" share a key.
    if (decoded.starts_with('/')) {
        decoded.erase(0, 1);
    }
    return "/" + decoded;
}

std::string content_type_for(std::string_view key, std::string_view contents) {
    const std::string_view extension = extension_of(key);
    // For other keys the contents win: JPEG bytes under a ".png" key are served as image/jpeg.
    if (extension != "svg") {
        if (auto type = sniffed_type(contents)) {
            return std::string(*type);
        }
    }
    if (extension == "html") return "text/html";
    if (extension == "js") return "text/javascript";
    if (extension == "css") return "text/css";
    if (extension == "json") return "application/json";
    if (extension == "svg") return "image/svg+xml";
    if (extension == "png") return "image/png";
    if (extension == "wav") return "audio/x-wav";
    return "text/html";
}

AssetResolver::AssetResolver(const AssetTable& table, std::string policy, NonceSource nonce)
    : m_table(table), m_policy(std::move(policy)), m_nonce(std::move(nonce)) {}

std::optional<framework::Asset> AssetResolver::get(std::string_view request_path) const {
    const std::string key = asset_key_for_path(request_path);
    const AssetEntry* entry = nullptr;
    // The first hit wins: "/settings" tries itself, "/settings.html" and "/settings/index.html"
    // before the start page. A missing image also ends at the start page, so no result means that
    // page is absent too or the entry failed to decompress.
    for (const std::string& candidate :
         {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
        if ((entry = m_table.find(candidate)) != nullptr) {
            break;
        }
    }
    if (entry == nullptr) {
        return std::nullopt;
    }
    auto body = m_table.get(entry->key);
    if (!body) {
        return std::nullopt;
    }
    framework::Asset asset;
    asset.mime_type = content_type_for(entry->key, *body);
    if (ends_with(entry->key, ".html")) {
        const auto hashes = m_table.hashes_for_page(entry->key);
        // Page and policy must come from the same call, because the header lists exactly the
        // nonces written into this body.
        auto page = complete_policy(m_policy, std::move(*body), hashes, m_nonce);
        asset.body = std::move(page.body);
        asset.headers.emplace_back("Content-Security-Policy", std::move(page.policy));
    } else {
        asset.body = std::move(*body);
    }
    return asset;
}

}  // namespace voxlane::config
