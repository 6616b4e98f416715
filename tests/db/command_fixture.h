// Calls the program's real command table with a DbState on a real file registered, as a page would.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "db/db_fixture.h"
#include "framework/app.h"
#include "shell/invoke_handler.h"

namespace voxlane::db::testing {

// The reply of one call: the JSON text of the result, or the error text.
struct Answer {
    std::optional<std::string> ok;
    std::optional<std::string> err;
    bool operator==(const Answer&) const = default;
};

inline Answer ok(std::string json) { return {std::move(json), std::nullopt}; }
inline Answer err(std::string text) { return {std::nullopt, std::move(text)}; }

inline std::ostream& operator<<(std::ostream& out, const Answer& a) {
    return out << (a.ok ? "ok " + *a.ok : "err " + a.err.value_or("(no reply)"));
}

// Dispatches one call through the program's command table.
inline Answer call_command(framework::App& app, const std::string& name, framework::Json args) {
    static const auto table = shell::build_command_table();
    Answer answer;
    framework::Reply reply(
        [&](std::expected<framework::Json, std::string> r) {
            if (r)
                answer.ok = r->dump();
            else
                answer.err = r.error();
        },
        [&](std::expected<std::string, std::string> r) {
            if (r)
                answer.ok = *r;
            else
                answer.err = r.error();
        });
    const bool handled = table.dispatch(app, framework::Invocation{"main", name, std::move(args)}, reply);
    EXPECT_TRUE(handled) << name;
    return answer;
}

class CommandTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        m_shared = std::shared_ptr<DbState>(m_state.get(), [](DbState*) {});
        m_app.states().manage(m_shared);
    }

    Answer call(const std::string& name, framework::Json args = framework::Json::object()) {
        return call_command(m_app, name, std::move(args));
    }

    framework::App m_app;
    std::shared_ptr<DbState> m_shared;
};

inline const std::string k_poisoned =
    "Failed to acquire database lock: poisoned lock: another task failed inside";

}  // namespace voxlane::db::testing
