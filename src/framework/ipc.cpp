#include "framework/ipc.h"

#include <atomic>
#include <mutex>

namespace voxlane::framework {

struct Reply::State {
    Sink sink;
    std::atomic<bool> sent{false};
    ~State() {
        if (!sent.exchange(true) && sink) sink(std::unexpected(std::string("Command did not reply")));
    }
};

Reply::Reply(Sink sink) : m_state(std::make_shared<State>()) { m_state->sink = std::move(sink); }

void Reply::ok(Json value) const { send(std::move(value)); }

void Reply::err(std::string text) const { send(std::unexpected(std::move(text))); }

void Reply::send(std::expected<Json, std::string> result) const {
    if (m_state->sent.exchange(true)) return;
    if (m_state->sink) m_state->sink(std::move(result));
}

bool Reply::sent() const { return m_state->sent.load(); }

}  // namespace voxlane::framework
