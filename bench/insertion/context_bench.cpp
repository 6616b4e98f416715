// Cost of the context capture on the hotkey path: the whole capture against the test desktop (run
// inside scripts/test-env, a paste-target window in front), and detection plus code context alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "fakes/fake_window_system.h"
#include "framework/log.h"
#include "framework/process_flags.h"
#include "insertion/code_context.h"
#include "insertion/context_capture.h"
#include "insertion/web_app_detection.h"
#include "tools/rig.h"

namespace voxlane::insertion {
namespace {

// Installs no sinks and turns every target off, so that log output does not enter the figures.
void quiet_logs() {
    log::install({}, [](std::string_view) { return spdlog::level::off; });
}

// The argument goes into VIBE_CODING_ENABLED, a flag of the whole process, so the two registered
// runs measure the same capture with it off and on. The window is brought to the front before the
// loop, which keeps that wait out of the timing.
void BM_CaptureFullContext(benchmark::State& state) {
    quiet_logs();
    VIBE_CODING_ENABLED.store(state.range(0) != 0);
    test::FakeBackend backend;
    backend.window_system.primary =
        framework::Monitor{"screen", {{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1040}}, 1.0};
    framework::App app;
    app.set_backend(&backend);
    testing::PasteTarget target("main.rs - proj - Visual Studio Code");
    if (!target.activate()) {
        state.SkipWithError("paste-target did not come to the front");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(capture_full_context(app));
}
BENCHMARK(BM_CaptureFullContext)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Builds twenty Rust functions as input for the code context. The index is part of the function
// and struct names, so handle_request_0 to handle_request_19 and Parsed0 to Parsed19 all differ,
// while ctx, readBody and body recur in each block.
std::string sample_code() {
    std::string code;
    for (int i = 0; i < 20; ++i)
        code += "pub fn handle_request_" + std::to_string(i) +
                "(ctx: &Context) -> Result<Response> {\n    let body = ctx.readBody()?;\n"
                "    struct Parsed" +
                std::to_string(i) + " { value: u32 }\n    return Ok(body.into());\n}\n";
    return code;  // about 2.6 KB
}

// One iteration makes three calls, so the figure is their sum: the browser context without a URL,
// the same with a URL, and the code context of the sample. The inputs are built before the loop
// and are not timed.
void BM_DetectionAndCodeContext(benchmark::State& state) {
    quiet_logs();
    AppContext browser;
    browser.app_name = browser.app_id = browser.detected_app_name = "chromium";
    browser.is_browser = true;
    browser.window_title = "(3) Release Notes | Acme Portal - Chromium";
    const std::optional<std::string> url = "https://gist.github.com/acme/1";
    const std::string code = sample_code();
    const std::optional<std::string> title = "server.rs - proj - Visual Studio Code";
    for (auto _ : state) {
        benchmark::DoNotOptimize(complete_web_app_context(browser, std::nullopt));
        benchmark::DoNotOptimize(complete_web_app_context(browser, url));
        benchmark::DoNotOptimize(extract_code_context(code, title));
    }
}
BENCHMARK(BM_DetectionAndCodeContext)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace voxlane::insertion
