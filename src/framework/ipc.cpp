/*
 * Delivers the outcome of a call to a sink at most once. Copies of a Reply share one State, and
 * each sending path claims its flag before a sink runs, so racing threads cannot both deliver.
 */
#include "framework/ipc.h"

#include <atomic>
#include <mutex>

#include "framework/json_output.h"

namespace voxlane::framework {

struct Reply::State {
    Sink sink;
    TextSink text_sink;
    std::atomic<bool> sent{false};
    // Leaves the flag alone: the caller must have claimed it first.
    void fail(std::string text) const {
        if (text_sink) {
            text_sink(std::unexpected(std::move(text)));
        } else if (sink) {
            sink(std::unexpected(std::move(text)));
        }
    }
    // Runs on the thread that drops the last copy, so a sink must not throw here.
    ~State() {
        if (!sent.exchange(true)) fail("Command did not reply");
    }
};

Reply::Reply(Sink sink) : m_state(std::make_shared<State>()) { m_state->sink = std::move(sink); }

Reply::Reply(Sink sink, TextSink text_sink) : m_state(std::make_shared<State>()) {
    m_state->sink = std::move(sink);
    m_state->text_sink = std::move(text_sink);
}

void Reply::ok(Json value) const { send(std::move(value)); }

void Reply::err(std::string text) const { send(std::unexpected(std::move(text))); }

void Reply::send(std::expected<Json, std::string> result) const {
    if (m_state->sent.exchange(true)) return;
    if (!result) {
        m_state->fail(std::move(result.error()));
    } else if (m_state->sink) {
        // With both sinks set, a Json value goes here, while errors and ready text prefer the text
        // sink.
        m_state->sink(std::move(result));
    } else if (m_state->text_sink) {
        m_state->text_sink(json_output_text(*result));
    }
}

void Reply::ok_text(std::string json_text) const {
    if (m_state->sent.exchange(true)) return;
    if (m_state->text_sink) {
        m_state->text_sink(std::move(json_text));
    } else if (m_state->sink) {
        // The false turns parse exceptions off: malformed text arrives as a discarded value.
        m_state->sink(Json::parse(json_text, nullptr, false));
    }
}

bool Reply::sent() const { return m_state->sent.load(); }

}  // namespace voxlane::framework
