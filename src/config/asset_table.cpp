/*
 * Looks up embedded files by binary search and decompresses them on demand into strings owned by
 * the caller. The table's spans are only read, so the returned entry pointers stay valid as long
 * as the underlying arrays do.
 */
#include "config/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>

namespace voxlane::config {

namespace {

// Relies on the range being sorted by key. The search yields the first key not below the wanted
// one, so equality is checked: "/b" among "/a" and "/c" lands on "/c" and gives null.
template <typename Range>
auto find_by_key(const Range& range, std::string_view key) {
    auto it = std::ranges::lower_bound(range, key, {}, [](const auto& item) { return item.key; });
    return (it != range.end() && it->key == key) ? &*it : nullptr;
}

}  // namespace

const AssetEntry* AssetTable::find(std::string_view key) const { return find_by_key(files, key); }

std::span<const unsigned char> AssetTable::compressed(const AssetEntry& entry) const {
    return blob.subspan(entry.offset, entry.compressed_size);
}

std::optional<std::string> AssetTable::get(std::string_view key) const {
    const AssetEntry* entry = find(key);
    if (entry == nullptr) {
        return std::nullopt;
    }
    const auto input = compressed(*entry);
    std::string output(entry->size, '\0');
    // Passed in as the buffer's capacity and overwritten with the number of bytes produced.
    std::size_t decoded = output.size();
    // The build knows every file's size, so one call into a buffer of exactly that size does it.
    const auto result = BrotliDecoderDecompress(input.size(), input.data(), &decoded,
                                                reinterpret_cast<std::uint8_t*>(output.data()));
    // A shorter result is refused as well, since the rest of the string would still be zeros.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry->size) {
        return std::nullopt;
    }
    return output;
}

std::vector<HashSource> AssetTable::hashes_for_page(std::string_view key) const {
    std::vector<HashSource> hashes(global_hashes.begin(), global_hashes.end());
    if (const PageHashes* page = find_by_key(pages, key); page != nullptr) {
        hashes.insert(hashes.end(), page->sources.begin(), page->sources.end());
    }
    return hashes;
}

}  // namespace voxlane::config
