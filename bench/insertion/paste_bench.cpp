// Cost of a paste on the test desktop (run inside scripts/test-env): from the insert_text call to the
// text in a paste-target window, and the clipboard snapshot of what another program (xclip) offers: a
// short text (argument 0) or an image of that many KiB. This process's main loop serves the
// clipboard, as the program's does.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <random>
#include <string>

#include "framework/app.h"
#include "framework/log.h"
#include "insertion/text_insertion.h"
#include "platform/clipboard.h"
#include "plugins/support/glib_backend.h"
#include "tools/rig.h"

namespace voxlane::insertion {
namespace {

void quiet_logs() {
    log::install({}, [](std::string_view) { return spdlog::level::off; });
}


// The target keeps what was pasted before, so the expected text grows with each iteration: after
// the third it is "word word word ". Comparing the whole text also notices a paste that landed
// twice or went missing earlier.
void BM_InsertTextToTarget(benchmark::State& state) {
    quiet_logs();
    if (!gtk_init_check(nullptr, nullptr)) return state.SkipWithError("no display");
    test::GlibBackend backend;
    framework::App app;
    app.set_backend(&backend);
    testing::PasteTarget target("Notes - Editor");
    if (!target.activate()) return state.SkipWithError("paste-target did not come to the front");
    std::string expected;
    for (auto _ : state) {
        expected += "word ";
        const auto start = std::chrono::steady_clock::now();
        // The insertion runs on a thread of its own because this one has to keep pumping the main
        // loop, which serves the clipboard while the target asks for the text.
        auto call = std::async(std::launch::async, [&] { return insert_text(app, "word ", {}); });
        if (!test::pump_until([&] { return target.text() == expected; }, std::chrono::seconds(20)))
            return state.SkipWithError("the text did not land");
        // Taken before the call is waited for, so whatever insert_text still does after the text
        // has landed is not counted.
        const auto landed = std::chrono::steady_clock::now();
        // Pumps instead of blocking on the future, as the call may still need the main loop to
        // finish. The next iteration starts only after this wait.
        test::pump_until([&] { return call.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        state.SetIterationTime(std::chrono::duration<double>(landed - start).count());
    }
}
BENCHMARK(BM_InsertTextToTarget)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Lets xclip own the clipboard, then times reading all that it offers. An argument of 300 gives
// 300 * 1024 = 307200 bytes under image/png; 0 gives 64 letters as UTF8_STRING.
void BM_ClipboardSnapshot(benchmark::State& state) {
    quiet_logs();
    if (!gtk_init_check(nullptr, nullptr)) return state.SkipWithError("no display");
    test::GlibBackend backend;
    framework::App app;
    app.set_backend(&backend);
    const bool image = state.range(0) != 0;
    // The process id keeps the files of runs side by side apart.
    const std::string file = "/tmp/voxlane-paste-bench-" + std::to_string(::getpid());
    {
        // The fixed seed gives the same bytes in every run.
        std::mt19937 random(3);
        std::string data(image ? std::size_t(state.range(0)) * 1024 : 64, 'a');
        if (image)
            for (auto& c : data) c = char(random());
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before xclip reads it.
        std::ofstream(file, std::ios::binary) << data;
    }
    const std::string command = std::string("xclip -selection clipboard -t ") + (image ? "image/png" : "UTF8_STRING") +
                                " -i " + file + " >/dev/null 2>&1";
    // xclip moves to the background once it has the selection, so the command returns while xclip
    // goes on answering requests during the loop.
    test::while_pumping([&] { return std::system(command.c_str()); });
    auto clipboard = platform::clipboard_service(app);
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto snapshot = test::while_pumping([&] { return clipboard->snapshot(); });
        bytes = 0;
        for (auto& t : snapshot.targets) bytes += t.data.size();
    }
    // The sum is reset in each iteration, so the counter shows the size of the last snapshot over
    // all its targets, not a total of the run.
    state.counters["bytes"] = double(bytes);
    std::remove(file.c_str());
}
BENCHMARK(BM_ClipboardSnapshot)->Arg(0)->Arg(300)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace voxlane::insertion
