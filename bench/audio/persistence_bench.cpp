// Cost of keeping a finished recording on the result-handling path: the retention read, the .pcm
// write and the start of the upload task (which fails at once here: nobody is signed in).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "audio/audio_persistence.h"
#include "audio/audio_upload.h"
#include "db/database.h"
#include "db/db_state.h"
#include "framework/log.h"

namespace voxlane::audio {
namespace {

namespace fs = std::filesystem;

void BM_PersistAudioLocally(benchmark::State& state) {
    // The level callback answers off whatever it is asked, so log output from the failing uploads
    // adds nothing to the measured time.
    log::install({}, [](std::string_view) { return spdlog::level::off; });
    std::string pattern = (fs::temp_directory_path() / "voxlane-bench-audio-XXXXXX").string();
    const fs::path dir = ::mkdtemp(pattern.data());
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    auto connection = db::init_database_in(dir / "com.voxlane.desktop");
    if (!connection) {
        state.SkipWithError(connection.error().c_str());
        return;
    }
    {
        // The app lives in its own block so that it, and the database connection it manages, are
        // gone before the folder is deleted below.
        framework::App app;
        // persist_audio_locally is handed only the app, so both states have to be managed by it
        // before the first call.
        app.states().manage(std::make_shared<db::DbState>(std::move(*connection)));
        app.states().manage(std::make_shared<AudioUploadSettings>(
            AudioUploadSettings{.base_url = [] { return std::string("http://127.0.0.1:9"); },
                                .auth_token = [] { return std::optional<std::string>(); },
                                .user_id = [] { return std::optional<std::string>(); },
                                .retry_wait = std::chrono::milliseconds(0)}));
        // 16 kHz mono 16-bit: 32000 bytes a second.
        const std::vector<std::uint8_t> pcm(static_cast<std::size_t>(state.range(0)) * 32000, 0x11);
        // Restarts at 0 in each run of this function, which is harmless because each run has a
        // fresh temporary folder.
        std::size_t n = 0;
        for (auto _ : state) {
            // The call consumes its buffer, so every iteration needs a new copy; copying 1,920,000
            // bytes for the 60-second case would otherwise be counted as persistence time.
            state.PauseTiming();
            auto copy = pcm;
            const std::string id = "bench-" + std::to_string(n++);
            state.ResumeTiming();
            auto persisted = persist_audio_locally(app, id, "user-1", std::move(copy), 16000,
                                                   static_cast<std::uint64_t>(state.range(0)) * 1000);
            benchmark::DoNotOptimize(persisted);
            state.PauseTiming();
            // Deleted outside the timing, so recordings don't pile up on the disk over many
            // iterations.
            fs::remove(dir / "com.voxlane.desktop" / "audio" / (id + ".pcm"));
            state.ResumeTiming();
        }
    }
    fs::remove_all(dir);
}
// The argument is in seconds: 10 gives 320,000 bytes and a duration of 10,000 ms.
BENCHMARK(BM_PersistAudioLocally)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace voxlane::audio
