/*
 * Parses minisign public keys and checks signatures with libsodium. Both entry points take either
 * the file's text or its Base64: file_text settles which, lines cuts the result into views, and
 * base64_decode unpacks the binary lines, which are then checked for exact size before a byte is
 * read at a fixed offset. A signature passes only if it fits the message and a second one fits the
 * first plus the trusted comment.
 */
#include "framework/plugins/updater/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace voxlane::framework::plugins {

namespace {

std::optional<std::string> base64_decode(std::string_view text) {
    std::string out(text.size(), '\0');
    // `out` starts at the length of the text, more than the decoded bytes need, and is cut to
    // `length` at the end. As an example, "RWQ=" is trimmed to "RWQ" and gives the two bytes "Ed".
    std::size_t length = 0;
    const char* end = nullptr;
    // Feeds differ on the "=" fill; the no-padding variant accepts both after trimming it.
    while (!text.empty() &&
           (text.back() == '=' || text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    // When given `end`, the decoder stops at the first foreign character and still reports
    // success, so only the comparison with the end of the text rejects trailing junk.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          "\r\n ", &length, &end, sodium_base64_VARIANT_ORIGINAL_NO_PADDING) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(length);
    return out;
}

// The views point into `text`, which must outlive them. A final line break adds no empty line:
// "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        auto at = text.find('\n');
        auto line = text.substr(0, at);
        if (line.ends_with('\r')) line.remove_suffix(1);
        out.push_back(line);
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + 1);
    }
    return out;
}

// The file text behind `text`: either the text itself or its Base64.
std::optional<std::string> file_text(std::string_view text, std::string_view first_line_prefix) {
    if (text.starts_with(first_line_prefix)) return std::string(text);
    auto decoded = base64_decode(text);
    if (decoded && decoded->starts_with(first_line_prefix)) return decoded;
    return std::nullopt;
}

bool sodium_ready() {
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view text) {
    const std::string error = "The update key is not a minisign public key";
    auto file = file_text(text, "untrusted comment:");
    if (!file) return std::unexpected(error);
    auto parts = lines(*file);
    if (parts.size() < 2) return std::unexpected(error);
    auto raw = base64_decode(parts[1]);
    // The key line holds 42 bytes: 2 for the algorithm, 8 for the key id and 32 for the Ed25519
    // key, hence the offsets 2 and 10 below.
    if (!raw || raw->size() != 42 || raw->substr(0, 2) != "Ed") return std::unexpected(error);
    MinisignPublicKey key;
    std::copy_n(raw->begin() + 2, 8, key.key_id.begin());
    std::copy_n(raw->begin() + 10, 32, key.key.begin());
    return key;
}

std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key, std::string_view message,
                                                 std::string_view signature) {
    const std::string malformed = "the signature is malformed";
    if (!sodium_ready()) return std::unexpected("the signature cannot be checked (no crypto library)");
    auto file = file_text(signature, "untrusted comment:");
    if (!file) return std::unexpected(malformed);
    auto parts = lines(*file);
    constexpr std::string_view k_trusted = "trusted comment: ";
    if (parts.size() < 4 || !parts[2].starts_with(k_trusted)) return std::unexpected(malformed);
    auto sig = base64_decode(parts[1]);
    auto global = base64_decode(parts[3]);
    // The signature line holds 74 bytes: 2 for the algorithm, 8 for the key id and 64 for the
    // signature, which therefore starts at offset 10. The global signature is the bare 64 bytes.
    if (!sig || sig->size() != 74 || !global || global->size() != crypto_sign_BYTES)
        return std::unexpected(malformed);
    const std::string algorithm = sig->substr(0, 2);
    if (algorithm != "Ed" && algorithm != "ED") return std::unexpected(malformed);
    // Comparing ids first lets a wrong key be reported as such instead of as a damaged package.
    if (std::memcmp(key.key_id.data(), sig->data() + 2, key.key_id.size()) != 0)
        return std::unexpected("the signature was made with another key");
    const auto* sig_bytes = reinterpret_cast<const unsigned char*>(sig->data() + 10);

    // "ED" signs the BLAKE2b-512 hash of the file (what minisign writes by default), "Ed" the file itself.
    std::string signed_bytes;
    if (algorithm == "ED") {
        signed_bytes.resize(crypto_generichash_BYTES_MAX);
        crypto_generichash(reinterpret_cast<unsigned char*>(signed_bytes.data()), signed_bytes.size(),
                           reinterpret_cast<const unsigned char*>(message.data()), message.size(), nullptr,
                           0);
    } else {
        signed_bytes = std::string(message);
    }
    if (crypto_sign_verify_detached(sig_bytes, reinterpret_cast<const unsigned char*>(signed_bytes.data()),
                                    signed_bytes.size(), key.key.data()) != 0)
        return std::unexpected("the signature does not match the package");

    // The trusted comment is bound to the signature by a second signature over both.
    std::string bound(sig->substr(10, crypto_sign_BYTES));
    // The signed bytes are the 64 signature bytes followed directly by the comment, without its
    // prefix or line ending; a "\r" left by lines would make this check fail.
    bound += parts[2].substr(k_trusted.size());
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                    reinterpret_cast<const unsigned char*>(bound.data()), bound.size(),
                                    key.key.data()) != 0)
        return std::unexpected("the signature does not match the package");
    return {};
}

}  // namespace voxlane::framework::plugins
