// Calls from the pages to native code, and their one reply.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace voxlane::framework {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// One command call as it arrives from a page (or from a test driver).
struct Invocation {
    std::string window;   // label of the calling window ("main", "overlay")
    std::string command;  // the name exactly as sent
    Json args = Json::object();
    bool bytes_payload = false;  // the call body was raw bytes instead of a JSON object
};

// The one reply of a call. Copyable and thread-safe: the first send wins, later ones are ignored.
// A reply that is dropped without being sent rejects the call with "Command did not reply".
class Reply {
  public:
    using Sink = std::function<void(std::expected<Json, std::string>)>;
    // Receives replies as compact JSON text. A channel that passes text on gives one, so that the order
    // of keys chosen by the command (records keep their field order) reaches the page unchanged.
    using TextSink = std::function<void(std::expected<std::string, std::string>)>;
    explicit Reply(Sink sink);
    Reply(Sink sink, TextSink text_sink);

    void ok(Json value) const;
    void err(std::string text) const;
    void send(std::expected<Json, std::string> result) const;
    // Sends a value already written as compact JSON text. Without a text sink it is parsed for the Sink.
    void ok_text(std::string json_text) const;
    [[nodiscard]] bool sent() const;

  private:
    struct State;
    std::shared_ptr<State> m_state;
};

class App;

// The program's command handler. Returns false when it does not know the name; the framework then
// rejects the call with "Command {} not found". When it returns true it has sent the reply, or a task
// it started will.
using CommandHandler = std::function<bool(App&, const Invocation&, const Reply&)>;

}  // namespace voxlane::framework
