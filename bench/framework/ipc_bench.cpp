// The page bridge on the real desktop: a page's invoke round trip (page to native and back, timed in
// the page) and a native emit with a 1 MB payload until the page's listener has it. Needs a display:
// run inside scripts/test-env. The GTK loop runs on the main thread, the benchmarks on a worker.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/app.h"

namespace fw = voxlane::framework;

namespace {

constexpr const char* k_page = R"HTML(<!doctype html><html><head><meta charset="utf-8"></head><body><script>
  const api = window.__VOXLANE__;
  api.listen('bench:invoke', async (e) => {
    const { count, size, cmd } = e.payload;
    const args = { text: 'x'.repeat(size) };
    const start = performance.now();
    for (let i = 0; i < count; i++) await api.invoke(cmd, args);
    const seconds = (performance.now() - start) / 1000;
    await api.invoke('report', { seconds });
  }).then(() => api.listen('bench:big', (e) => api.invoke('report', { seconds: 0, length: e.payload.length })))
    .then(() => api.invoke('report', { ready: true }));
</script></body></html>)HTML";

class Page final : public fw::AssetProvider {
  public:
    std::optional<fw::Asset> get(std::string_view) const override {
        return fw::Asset{"text/html", k_page, {}};
    }
};

// Hands the page's reports to the benchmark thread, one at a time.
class Reports {
  public:
    std::future<fw::Json> next() {
        std::lock_guard lock(m_mutex);
        m_promise = std::promise<fw::Json>();
        return m_promise.get_future();
    }
    void deliver(fw::Json value) {
        std::lock_guard lock(m_mutex);
        m_promise.set_value(std::move(value));
    }

  private:
    std::mutex m_mutex;
    std::promise<fw::Json> m_promise;
};

fw::App* g_app = nullptr;
Reports* g_reports = nullptr;

fw::Json wait_report(std::future<fw::Json>& f) {
    if (f.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        throw std::runtime_error("no report");
    return f.get();
}

void BM_InvokeRoundTrip(benchmark::State& state) {
    const int batch = 100;
    double per_invoke_us = 0;
    std::vector<double> batch_means_us;
    for (auto _ : state) {
        auto report = g_reports->next();
        g_app->emit_to(
            "main", "bench:invoke",
            {{"count", batch}, {"size", state.range(0)}, {"cmd", state.range(1) ? "echo" : "sink"}});
        auto got = wait_report(report);
        double seconds = got.value("seconds", 0.0);
        batch_means_us.push_back(seconds * 1e6 / batch);
        state.SetIterationTime(seconds);
        per_invoke_us += seconds * 1e6 / batch;
    }
    state.counters["round_trip_us"] = benchmark::Counter(per_invoke_us, benchmark::Counter::kAvgIterations);
    // The page's clock is coarse (about a millisecond), so one invoke cannot be timed alone: the median
    // over the batches of their mean round trip stands for the typical one, without the rare slow batch.
    std::sort(batch_means_us.begin(), batch_means_us.end());
    if (!batch_means_us.empty()) state.counters["p50_us"] = batch_means_us[batch_means_us.size() / 2];
    state.SetLabel("batch of 100 sequential invokes, timed in the page");
}
BENCHMARK(BM_InvokeRoundTrip)
    ->Args({16, 1})
    ->Args({16 * 1024, 1})
    ->Args({16 * 1024, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_EmitToPage(benchmark::State& state) {
    const std::string payload(std::size_t(state.range(0)), 'x');
    for (auto _ : state) {
        auto report = g_reports->next();
        auto start = std::chrono::steady_clock::now();
        g_app->emit("bench:big", payload);
        auto got = wait_report(report);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (got.value("length", 0) != state.range(0) + 0) state.SkipWithError("payload arrived truncated");
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.SetLabel("native emit until the page's listener has called back");
}
BENCHMARK(BM_EmitToPage)->Arg(1024)->Arg(1 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr,
                     "bench_framework_ipc: cannot open the display (run it inside scripts/test-env)\n");
        return 1;
    }
    fw::App app;
    Reports reports;
    g_app = &app;
    g_reports = &reports;
    fw::Context ctx;
    ctx.identifier = "com.voxlane.framework-bench";
    ctx.product_name = "Framework Bench";
    ctx.assets = std::make_shared<Page>();
    ctx.windows = {fw::WindowRecord{.label = "main", .url = "index.html", .title = "bench"}};
    ctx.permission_check = [](std::string_view, std::string_view, std::string_view plugin, std::string_view) {
        return plugin == "event";
    };
    std::thread runner;
    auto ready = reports.next();
    int code = fw::AppBuilder()
                   .invoke_handler([&reports](fw::App&, const fw::Invocation& call, const fw::Reply& reply) {
                       if (call.command == "echo") return reply.ok(call.args), true;
                       if (call.command == "sink") return reply.ok(nullptr), true;
                       if (call.command == "report") {
                           reply.ok(nullptr);
                           reports.deliver(call.args);
                           return true;
                       }
                       return false;
                   })
                   .setup([&](fw::App& a) -> std::expected<void, std::string> {
                       runner = std::thread([&a, &ready] {
                           try {
                               (void)wait_report(ready);
                               benchmark::RunSpecifiedBenchmarks();
                           } catch (const std::exception& e) {
                               fprintf(stderr, "bench: %s\n", e.what());
                           }
                           a.exit(0);
                       });
                       return {};
                   })
                   .run(app, std::move(ctx));
    // The runner starts in set-up; a start that failed before it never had one.
    if (runner.joinable()) runner.join();
    benchmark::Shutdown();
    return code;
}
