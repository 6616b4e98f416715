// The end of a process whose display went away: its exit steps run, but for a bounded time only, and
// the process ends with code 1 either way.
#include <gtest/gtest.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <chrono>
#include <mutex>
#include <thread>

#include "framework/app.h"

namespace fw = voxlane::framework;

namespace {

TEST(DisplayLossDeathTest, TheExitStepsRunForABoundedTimeAndTheProcessEndsWithCodeOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        bool step_ends;
        const char* expected;
    };
    for (const Case c :
         {Case{"a step that ends", true, "display connection was lost.*closed"},
          // A step that waits on a lock whose holder waits for the thread that found the loss.
          Case{"a step that never ends", false,
               "display connection was lost.*exit steps still running after 5s: ending without them"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                spdlog::set_default_logger(spdlog::stderr_logger_mt("display-loss"));
                fw::App app;
                std::mutex held;
                held.lock();
                app.on_abrupt_exit([&, ends = c.step_ends] {
                    if (!ends) std::lock_guard wait(held);
                    spdlog::info("closed");
                });
                spdlog::logger* root = spdlog::default_logger_raw();
                // The loggers stay usable to the end: a thread logging meanwhile does not crash it.
                std::thread([root] {
                    for (;;) {
                        root->info("still logging");
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                }).detach();
                fw::end_after_display_loss(app);
            },
            ::testing::ExitedWithCode(1), c.expected);
    }
}

}  // namespace
