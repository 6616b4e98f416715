// Small helpers of the desktop tests that drive the test sound server with pactl and read logs.
#pragma once

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "support/eventually.h"

namespace voxlane::testing {

// Runs a shell command and answers its output and errors, without the trailing line feed.
inline std::string run(const std::string& cmd) {
    std::string out;
    if (FILE* p = ::popen((cmd + " 2>&1").c_str(), "r")) {
        std::array<char, 256> buf{};
        while (std::fgets(buf.data(), buf.size(), p)) out += buf.data();
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// How often `needle` occurs in `text`.
inline std::size_t count(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) ++n;
    return n;
}

// Waits until `condition` holds; false after the bound.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    return voxlane::test::eventually(condition, bound);
}

}  // namespace voxlane::testing
