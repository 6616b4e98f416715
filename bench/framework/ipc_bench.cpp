// The page bridge on the real desktop: a page's invoke round trip (page to native and back, timed in
// the page), a native emit with a 1 MB payload until the page's listener has it, and a minute of
// 16 kHz audio (1,920,000 bytes as a list of numbers) each way: emitted as a byte string until the
// listener has the list, sent from the page as an argument, and read back as a command's reply.
// Needs a display: run inside scripts/test-env. The GTK loop runs on the main thread, the benchmarks
// on a worker.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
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
    .then(() => api.listen('bench:audio', (e) => api.invoke('report', { length: e.payload.audioData.length })))
    .then(() => api.listen('bench:audio-out', async (e) => {
      const audioData = Array.from({ length: e.payload.length }, (_, i) => (i * 31) % 256);
      const start = performance.now();
      const reply = await api.invoke(e.payload.cmd, { transcriptionId: 'bench', audioData });
      const seconds = (performance.now() - start) / 1000;
      await api.invoke('report', { seconds, length: reply });
    }))
    .then(() => api.listen('bench:audio-in', async (e) => {
      const start = performance.now();
      const list = await api.invoke('audio_bytes', { length: e.payload.length });
      const seconds = (performance.now() - start) / 1000;
      await api.invoke('report', { seconds, length: list.length });
    }))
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

constexpr std::int64_t k_minute_of_audio = 60 * 16000 * 2;

std::vector<std::uint8_t> audio_bytes(std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = std::uint8_t(i * 31 % 256);
    return bytes;
}

void BM_EmitAudioToPage(benchmark::State& state) {
    const auto bytes = audio_bytes(std::size_t(state.range(0)));
    for (auto _ : state) {
        auto report = g_reports->next();
        auto start = std::chrono::steady_clock::now();
        g_app->emit("bench:audio", {{"audioData", fw::Json::binary(bytes)}, {"durationMs", 60000}});
        auto got = wait_report(report);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (got.value("length", 0) != state.range(0)) state.SkipWithError("the list arrived cut");
    }
    state.SetLabel("native emit of a recording until the page's listener has its list");
}
BENCHMARK(BM_EmitAudioToPage)->Arg(k_minute_of_audio)->UseManualTime()->Unit(benchmark::kMillisecond);

// Timed in the page: from invoke until its reply (for "audio_in", the bytes the command got).
void page_timed(benchmark::State& state, const char* event, fw::Json payload) {
    for (auto _ : state) {
        auto report = g_reports->next();
        g_app->emit_to("main", event, payload);
        auto got = wait_report(report);
        state.SetIterationTime(got.value("seconds", 0.0));
        if (got.value("length", 0) != state.range(0)) state.SkipWithError("the list arrived cut");
    }
}

void BM_AudioArgumentFromPage(benchmark::State& state) {
    page_timed(state, "bench:audio-out", {{"length", state.range(0)}, {"cmd", "audio_in"}});
    state.SetLabel("invoke with a recording as a list of numbers, until the reply");
}
BENCHMARK(BM_AudioArgumentFromPage)->Arg(k_minute_of_audio)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_AudioReplyToPage(benchmark::State& state) {
    page_timed(state, "bench:audio-in", {{"length", state.range(0)}});
    state.SetLabel("invoke answered with a recording as a list of numbers");
}
BENCHMARK(BM_AudioReplyToPage)->Arg(k_minute_of_audio)->UseManualTime()->Unit(benchmark::kMillisecond);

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
                       // The byte list as a program command reads it: a byte string, or a plain list.
                       if (call.command == "audio_in") {
                           const auto& list = call.args["audioData"];
                           return reply.ok(list.is_binary() ? list.get_binary().size() : list.size()), true;
                       }
                       if (call.command == "audio_bytes") {
                           const auto length = call.args.value("length", std::size_t(0));
                           return reply.ok(fw::Json::binary(audio_bytes(length))), true;
                       }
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
