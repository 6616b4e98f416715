// Edit tracking after an insertion: each inserted text is remembered for about five minutes, and when
// the user presses Enter the focused field's text is compared with it; a difference is sent to the
// pages as "insertion-edit-detected". This desktop's focused-field probe reports no text, so on it
// every Enter ends before the comparison. Log target: the module "auto_learn".
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace voxlane::framework {
class App;
}

namespace voxlane::insertion {

struct TrackedInsertion {
    std::string id;
    std::string original_text;
    std::optional<std::string> transcription_id;
    std::int32_t app_pid = 0;
    std::chrono::steady_clock::time_point inserted_at;  // not serialised
};

struct InsertionEditEvent {
    std::string insertion_id;
    std::string original_text;
    std::string final_text;
    std::string trigger;
    bool operator==(const InsertionEditEvent&) const = default;
};

enum class AutoLearnEvent { EnterPressed, FocusLost, Stop };

// The monitoring channel: unbounded, many senders, one receiver; closed once every sender is gone.
class AutoLearnChannel {
  public:
    class Sender {
      public:
        explicit Sender(std::shared_ptr<AutoLearnChannel> channel);
        Sender(const Sender& other) : Sender(other.m_channel) {}
        Sender& operator=(const Sender&) = delete;
        ~Sender();
        void send(AutoLearnEvent event) const;

      private:
        std::shared_ptr<AutoLearnChannel> m_channel;
    };
    // The next message; none once the channel is empty and closed.
    [[nodiscard]] std::optional<AutoLearnEvent> receive();

  private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<AutoLearnEvent> m_queue;
    int m_senders = 0;
};

inline constexpr std::chrono::milliseconds k_edit_debounce{300};
inline constexpr std::chrono::seconds k_stale_age{300};

// The managed state; every operation below expects the caller to hold `mutex`.
class AutoLearnState {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    std::mutex mutex;
    std::unordered_map<std::string, TrackedInsertion> tracked_insertions;
    std::optional<std::string> current_insertion_id;
    std::optional<std::chrono::steady_clock::time_point> last_edit_check;
    std::optional<AutoLearnChannel::Sender> event_sender;
    bool is_monitoring = false;
    // Ages and the debounce run on this monotonic clock; tests set their own.
    Clock clock = [] { return std::chrono::steady_clock::now(); };
};

// Remembers an inserted text; returns its id "ins_{unix ms}_{8 hex digits}".
[[nodiscard]] std::string track_insertion(AutoLearnState& state, const std::string& text,
                                          std::optional<std::string> transcription_id, std::int32_t app_pid);
// Compares the current insertion with the field's text; the event when the user changed it.
[[nodiscard]] std::optional<InsertionEditEvent> check_for_edit(AutoLearnState& state, const std::string& current_text,
                                                               const std::string& trigger);
// Starts the worker and the Enter observer. Error: "Failed to install keyboard hook: {}".
[[nodiscard]] std::expected<void, std::string> start_edit_monitoring(AutoLearnState& state, framework::App& app);
void stop_edit_monitoring(AutoLearnState& state);
// The worker's step for one trigger: reads the focused field and reports an edit.
void read_field_and_emit_edit(framework::App& app, const std::string& trigger);

[[nodiscard]] nlohmann::ordered_json to_json(const TrackedInsertion& insertion);
[[nodiscard]] nlohmann::ordered_json to_json(const InsertionEditEvent& event);
// The first `max_bytes` bytes of a UTF-8 text, cut back to a character boundary.
[[nodiscard]] std::string truncate_utf8(const std::string& text, std::size_t max_bytes);

}  // namespace voxlane::insertion
