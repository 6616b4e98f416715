// A foreground window that tests set, the windows it can describe, and a log of the hand-backs asked for.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "platform/foreground_window.h"

namespace voxlane::test {

class FakeForegroundWindow : public platform::ForegroundWindow {
  public:
    std::optional<Handle> current() override { return active; }
    // Answers the next of `activate_answers` (true once they run out); a refused request leaves the
    // foreground as it was.
    bool activate(Handle window) override {
        activated.push_back(window);
        bool granted = true;
        if (!activate_answers.empty()) {
            granted = activate_answers.front();
            activate_answers.pop_front();
        }
        if (granted) active = window;
        return granted;
    }
    std::optional<platform::WindowDescription> describe(Handle window) override {
        auto it = windows.find(window);
        if (it == windows.end()) return std::nullopt;
        return it->second;
    }

    std::optional<Handle> active;
    std::vector<Handle> activated;
    std::deque<bool> activate_answers;
    std::map<Handle, platform::WindowDescription> windows;
};

}  // namespace voxlane::test
