// Lookup plus decompression of the largest embedded script, as the scheme handler does per request.
#include <benchmark/benchmark.h>

#include <string>

#include "config/asset_resolver.h"
#include "config/asset_table.h"
#include "config/content_security_policy.h"

namespace {

using voxlane::config::k_embedded_assets;

const voxlane::config::AssetEntry& largest_script() {
    const voxlane::config::AssetEntry* largest = nullptr;
    for (const auto& entry : k_embedded_assets.files) {
        // Compares the unpacked size, not the compressed one; on a tie the earlier entry stays.
        if (entry.key.ends_with(".js") && (largest == nullptr || entry.size > largest->size)) {
            largest = &entry;
        }
    }
    return *largest;
}

void BM_LargestScriptGet(benchmark::State& state) {
    const auto& entry = largest_script();
    const std::string key(entry.key);
    for (auto _ : state) {
        auto contents = k_embedded_assets.get(key);
        benchmark::DoNotOptimize(contents);
    }
    // Counts unpacked bytes, so the reported rate is that of decompressed output.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * entry.size));
    state.SetLabel(key + " " + std::to_string(entry.compressed_size) + " -> " + std::to_string(entry.size) +
                   " B");
}
BENCHMARK(BM_LargestScriptGet)->Unit(benchmark::kMicrosecond);

// Fetches the same script as BM_LargestScriptGet, but through the resolver, so the difference
// between the two is what the resolver adds.
void BM_LargestScriptServed(benchmark::State& state) {
    const voxlane::config::AssetResolver resolver(k_embedded_assets, voxlane::config::configured_policy());
    // The query is not part of the table key, so the resolver has to deal with it on each request.
    const std::string path = std::string(largest_script().key) + "?v=1";
    for (auto _ : state) {
        auto asset = resolver.get(path);
        benchmark::DoNotOptimize(asset);
    }
}
BENCHMARK(BM_LargestScriptServed)->Unit(benchmark::kMicrosecond);

// The resolver is built once outside the loop, so only the request itself is timed. The path has
// no file extension, unlike the script keys above.
void BM_IndexPageServed(benchmark::State& state) {
    const voxlane::config::AssetResolver resolver(k_embedded_assets, voxlane::config::configured_policy());
    for (auto _ : state) {
        auto asset = resolver.get("/settings");
        benchmark::DoNotOptimize(asset);
    }
}
BENCHMARK(BM_IndexPageServed)->Unit(benchmark::kMicrosecond);

}  // namespace
