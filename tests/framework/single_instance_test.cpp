// One instance per user on the test desktop's session bus: the first claim owns the name, a later one
// hands its command line over and learns so, and a released name goes to the next claim. The later
// claims run on other threads while this one turns the main loop, where the first answers.
#include "framework/single_instance.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "plugins/support/glib_backend.h"

namespace voxlane::framework {
namespace {

using Args = std::vector<std::string>;

std::string test_name() { return "com.voxlane.desktop.Test" + std::to_string(::getpid()); }

TEST(SingleInstance, ALaterStartHandsItsCommandLineToTheFirst) {
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run inside scripts/test-env";
    auto first = SingleInstance::claim(test_name(), {"voxlane"});
    ASSERT_EQ(first.outcome(), SingleInstance::Outcome::First) << first.problem();
    std::vector<Args> heard;
    first.on_activate([&](Args args) { heard.push_back(std::move(args)); });

    for (const Args& args : {Args{"voxlane", "voxlane://auth/callback?code=1"}, Args{"voxlane"}}) {
        auto later = test::while_pumping([&] { return SingleInstance::claim(test_name(), args).outcome(); });
        EXPECT_EQ(later, SingleInstance::Outcome::HandedOver);
    }
    EXPECT_EQ(heard, (std::vector<Args>{{"voxlane", "voxlane://auth/callback?code=1"}, {"voxlane"}}));

    // A restart gives the name up: the next process owns it.
    first.release();
    auto next = test::while_pumping([&] { return SingleInstance::claim(test_name(), {"voxlane"}); });
    EXPECT_EQ(next.outcome(), SingleInstance::Outcome::First) << next.problem();
}

TEST(SingleInstance, StartsHeardBeforeTheHandlerIsSetAreKeptForIt) {
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run inside scripts/test-env";
    auto first = SingleInstance::claim(test_name() + "b", {"voxlane"});
    ASSERT_EQ(first.outcome(), SingleInstance::Outcome::First) << first.problem();
    auto later = test::while_pumping([&] { return SingleInstance::claim(test_name() + "b", {"voxlane", "x"}).outcome(); });
    EXPECT_EQ(later, SingleInstance::Outcome::HandedOver);
    std::vector<Args> heard;
    first.on_activate([&](Args args) { heard.push_back(std::move(args)); });
    EXPECT_EQ(heard, (std::vector<Args>{{"voxlane", "x"}}));
}

}  // namespace
}  // namespace voxlane::framework
