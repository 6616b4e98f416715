// A clipboard in memory: text or a snapshot, with a switch that makes writes fail.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/clipboard.h"

namespace voxlane::test {

class FakeClipboard final : public platform::Clipboard {
  public:
    std::optional<std::string> write_error;  // set_text fails with it

    platform::ClipboardSnapshot snapshot() override {
        std::lock_guard lock(m_mutex);
        return m_content;
    }
    std::expected<std::optional<std::string>, std::string> read_text() override {
        std::lock_guard lock(m_mutex);
        return m_content.text;
    }
    std::expected<void, std::string> set_text(const std::string& text) override {
        std::lock_guard lock(m_mutex);
        if (write_error) return std::unexpected(*write_error);
        m_content = platform::ClipboardSnapshot{true, {{"UTF8_STRING", "UTF8_STRING", 8, text}}, text};
        return {};
    }
    std::expected<void, std::string> restore(const platform::ClipboardSnapshot& snapshot) override {
        std::lock_guard lock(m_mutex);
        m_content = snapshot.had_owner && !snapshot.targets.empty() ? snapshot : platform::ClipboardSnapshot{};
        return {};
    }
    // What another program copying would leave.
    void copy(const std::string& text) { (void)set_text(text); }
    std::optional<std::string> text() { return read_text().value_or(std::nullopt); }

  private:
    std::mutex m_mutex;
    platform::ClipboardSnapshot m_content;
};

}  // namespace voxlane::test
