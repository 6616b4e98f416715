// A small asset table built at run time, the way the build lays out the embedded one.
#pragma once

#include <brotli/encode.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/asset_table.h"

namespace voxlane::config::testing {

// Owns every string and array behind `table`, so the table may be used only while the fixture
// lives. Copying is deleted because a copied table would still refer to the storage of the
// original.
class AssetFixture {
  public:
    AssetFixture(std::vector<std::pair<std::string, std::string>> files,
                 std::vector<std::string> global_hashes = {},
                 std::vector<std::pair<std::string, std::vector<std::string>>> pages = {}) {
        // Tests may list files and pages in any order; the table comes out in ascending byte order
        // of the keys.
        std::ranges::sort(files);
        std::ranges::sort(pages);
        m_keys.reserve(files.size() + pages.size());
        for (auto& [key, contents] : files) {
            std::string packed(BrotliEncoderMaxCompressedSize(contents.size()) + 16, '\0');
            // Passed in as the room available and set by the encoder to the bytes written, which
            // the resize then uses.
            std::size_t size = packed.size();
            BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                  contents.size(), reinterpret_cast<const uint8_t*>(contents.data()), &size,
                                  reinterpret_cast<uint8_t*>(packed.data()));
            packed.resize(size);
            m_keys.push_back(key);
            // The blob's size before appending is this file's offset, so the entry has to be
            // recorded first. If the first file packs to 20 bytes, the second starts at offset 20.
            m_entries.push_back({{}, m_blob.size(), packed.size(), contents.size()});
            m_blob += packed;
        }
        // Keys are attached in a second pass, when `m_keys` has its final contents and its strings
        // no longer move.
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            m_entries[i].key = m_keys[i];
        }
        m_hash_texts = std::move(global_hashes);
        for (const auto& text : m_hash_texts) {
            m_globals.push_back({HashKind::script, text});
        }
        for (auto& [key, hashes] : pages) {
            m_page_keys.push_back(key);
            auto& sources = m_page_sources.emplace_back();
            for (auto& hash : hashes) {
                // Each text has its own allocation, so its address holds while the vector of
                // pointers grows.
                m_page_texts.push_back(std::make_unique<std::string>(hash));
                sources.push_back({HashKind::script, *m_page_texts.back()});
            }
        }
        // Waits until all source lists exist, because growing the outer vector relocates the inner
        // ones.
        for (std::size_t i = 0; i < m_page_keys.size(); ++i) {
            m_pages.push_back({m_page_keys[i], m_page_sources[i]});
        }
        // Built last: appending to the blob may reallocate it and leave an earlier pointer
        // dangling.
        table = AssetTable{
            .blob = {reinterpret_cast<const unsigned char*>(m_blob.data()), m_blob.size()},
            .files = m_entries,
            .global_hashes = m_globals,
            .pages = m_pages,
        };
    }
    AssetFixture(const AssetFixture&) = delete;
    AssetFixture& operator=(const AssetFixture&) = delete;

    AssetTable table;

  private:
    std::string m_blob;
    std::vector<std::string> m_keys;
    std::vector<AssetEntry> m_entries;
    std::vector<std::string> m_hash_texts;
    std::vector<HashSource> m_globals;
    std::vector<std::string> m_page_keys;
    std::vector<std::vector<HashSource>> m_page_sources;
    std::vector<std::unique_ptr<std::string>> m_page_texts;
    std::vector<PageHashes> m_pages;
};

}  // namespace voxlane::config::testing
