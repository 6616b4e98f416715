// The keyboard hook's time: monotonic milliseconds, so that a wall-clock change between a press and its
// release cannot turn a hold into a tap. Tests replace it to place key events at exact instants.
#pragma once

#include <chrono>
#include <cstdint>

namespace voxlane::hotkey::fn_key {

class HookClock {
  public:
    virtual ~HookClock() = default;
    [[nodiscard]] virtual std::uint64_t now_ms() const = 0;
};

class SteadyHookClock final : public HookClock {
  public:
    [[nodiscard]] std::uint64_t now_ms() const override {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }
};

// Differences of hook times never go below zero.
[[nodiscard]] constexpr std::uint64_t elapsed_ms(std::uint64_t later, std::uint64_t earlier) {
    return later > earlier ? later - earlier : 0;
}

}  // namespace voxlane::hotkey::fn_key
