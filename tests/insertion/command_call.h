// Calls the program's real command table as a page would and waits for the reply, which an
// asynchronous command sends from a task; `pump` turns the main loop meanwhile (the clipboard is
// served from it).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "framework/app.h"
#include "shell/invoke_handler.h"

namespace voxlane::insertion::testing {

struct Answer {
    std::optional<std::string> ok;  // the result's JSON text
    std::optional<std::string> err;
};

inline Answer call_command(framework::App& app, const std::string& name, framework::Json args = framework::Json::object(),
                           const std::function<void()>& pump = {}) {
    static const auto table = shell::build_command_table();
    struct Box {
        std::mutex mutex;
        std::optional<Answer> answer;
    };
    auto box = std::make_shared<Box>();
    auto put = [box](Answer a) {
        std::lock_guard lock(box->mutex);
        box->answer = std::move(a);
    };
    framework::Reply reply(
        [put](std::expected<framework::Json, std::string> r) {
            put(r ? Answer{r->dump(), std::nullopt} : Answer{std::nullopt, r.error()});
        },
        [put](std::expected<std::string, std::string> r) {
            put(r ? Answer{*r, std::nullopt} : Answer{std::nullopt, r.error()});
        });
    EXPECT_TRUE(table.dispatch(app, framework::Invocation{"main", name, std::move(args)}, reply)) << name;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        {
            std::lock_guard lock(box->mutex);
            if (box->answer) return *box->answer;
        }
        if (std::chrono::steady_clock::now() > until) return {std::nullopt, "no reply in time"};
        if (pump)
            pump();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace voxlane::insertion::testing
