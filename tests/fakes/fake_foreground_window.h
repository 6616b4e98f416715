// A foreground window that tests set, and a log of the hand-backs asked for.
#pragma once

#include <optional>
#include <vector>

#include "platform/foreground_window.h"

namespace voxlane::test {

class FakeForegroundWindow : public platform::ForegroundWindow {
  public:
    std::optional<Handle> current() override { return active; }
    bool activate(Handle window) override {
        activated.push_back(window);
        active = window;
        return true;
    }

    std::optional<Handle> active;
    std::vector<Handle> activated;
};

}  // namespace voxlane::test
