// The web interface's files, compiled into the executable by the build (web/tools/embed-assets.mjs):
// one Brotli stream per file, found by exact key, plus the script hashes the pages' policy admits.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace voxlane::config {

enum class HashKind { script, style };

// A policy source such as "'sha256-...='".
struct HashSource {
    HashKind kind;
    std::string_view source;
};

// One file: key "/" + path below the build output, its stream's place in the blob, and the size of
// the decompressed contents.
struct AssetEntry {
    std::string_view key;
    std::size_t offset;
    std::size_t compressed_size;
    std::size_t size;
};

struct PageHashes {
    std::string_view key;
    std::span<const HashSource> sources;
};

// Constant data only: every member points into the executable's read-only data. `files` and `pages`
// are in byte order of their keys.
struct AssetTable {
    std::span<const unsigned char> blob;
    std::span<const AssetEntry> files;
    std::span<const HashSource> global_hashes;
    std::span<const PageHashes> pages;

    // The entry stored under exactly this key, or none.
    [[nodiscard]] const AssetEntry* find(std::string_view key) const;
    [[nodiscard]] std::span<const unsigned char> compressed(const AssetEntry& entry) const;
    // The decompressed contents, or none for an absent key. Decompresses afresh on every call.
    [[nodiscard]] std::optional<std::string> get(std::string_view key) const;
    // The global script hashes followed by the page's own (none of its own for a key that is no page).
    [[nodiscard]] std::vector<HashSource> hashes_for_page(std::string_view key) const;
};

// The table of this build's web interface.
extern const AssetTable k_embedded_assets;

}  // namespace voxlane::config
