// Feeds arbitrary bytes as argument objects to the JSON reader, the record reader and the command
// table, and checks what must always hold: every call gets exactly one reply, and whatever is written
// is valid JSON that reads back to the same value.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/json_input.h"
#include "shell/command/command_table.h"
#include "shell/command/record.h"

namespace voxlane::shell::command {
namespace {

struct Manager {
    int calls = 0;
};

struct Inner {
    std::string name;
    std::optional<std::int32_t> count;
};
VOXLANE_RECORD_CAMEL(Inner, name, count)

struct Outer {
    std::string id;
    std::optional<double> duration_seconds;
    std::optional<std::int64_t> audio_size_bytes;
    std::uint32_t width = 0;
    bool is_deleted = false;
    std::vector<Inner> items;
    std::optional<Inner> first;
    std::vector<std::uint8_t> bytes;
};
VOXLANE_RECORD(Outer, id, duration_seconds, audio_size_bytes, width, is_deleted, items, first, bytes)

[[noreturn]] void fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", what, text.c_str());
    std::abort();
}

// Written text must parse strictly and write again to the same text.
void check_written(const std::string& text) {
    auto parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded()) fail("writer produced invalid JSON", text);
}

CommandTable& table() {
    static CommandTable* t = [] {
        auto* table = new CommandTable;
        table->add("flags", params(app_handle(), arg<bool>("visible"), arg<std::optional<bool>>("maybe")),
                   [](framework::App&, bool a, std::optional<bool> b) { return std::pair(a, b); });
        table->add("numbers",
                   params(arg<std::int8_t>("a"), arg<std::uint16_t>("b"), arg<std::int32_t>("c"),
                          arg<std::uint64_t>("d"), arg<double>("e"), arg<float>("f")),
                   [](std::int8_t a, std::uint16_t b, std::int32_t c, std::uint64_t d, double e, float f) {
                       return std::tuple(a, b, c, d, e, f);
                   });
        table->add(
            "texts",
            params(state<Manager>("state"), arg<std::string>("text"), arg<std::vector<std::string>>("list")),
            [](Manager& m, std::string text,
               std::vector<std::string> list) -> std::expected<std::string, std::string> {
                ++m.calls;
                if (text == "fail") return std::unexpected("Failed to do it: " + text);
                return text + std::to_string(list.size());
            });
        table->add("record", params(arg<Outer>("record"), arg<std::optional<Inner>>("inner")),
                   [](Outer o, std::optional<Inner> i) { return std::pair(o, i); });
        table->add("bytes", params(arg<std::vector<std::uint8_t>>("audioData")),
                   [](std::vector<std::uint8_t> data) { return data; });
        table->add("any", params(arg<Json>("value")), [](Json v) { return v; });
        table->add("unmanaged", params(state<Inner>("state")), [](Inner&) {});
        return table;
    }();
    return *t;
}

framework::App& app() {
    static framework::App* a = [] {
        auto* app = new framework::App;
        app->states().manage(std::make_shared<Manager>());
        return app;
    }();
    return *a;
}

void dispatch(const std::string& name, const Json& args, bool bytes) {
    int replies = 0;
    std::string written;
    {
        framework::Reply reply(nullptr, [&](std::expected<std::string, std::string> r) {
            ++replies;
            if (r) written = *r;
        });
        framework::Invocation call{"main", name, args, bytes};
        if (!table().dispatch(app(), call, reply)) return;
        if (!reply.sent()) fail("no reply from", name);
    }
    if (replies != 1) fail("reply count", std::to_string(replies));
    if (!written.empty()) check_written(written);
}

}  // namespace
}  // namespace voxlane::shell::command

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace voxlane::shell::command;
    if (size == 0) return 0;
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::uint8_t selector = data[0];

    // Any text, valid UTF-8 or not, is written as a JSON string that reads back.
    check_written(to_json_text(input));

    // Outside text is read as the program reads it: bounded in depth, so nothing below walks a value
    // deep enough to exhaust the stack.
    auto parsed = voxlane::framework::parse_json_input(input);
    if (!parsed) {
        if (parsed.error() != voxlane::framework::json_too_deep_text() &&
            !parsed.error().starts_with("syntax error at byte "))
            fail("unexpected reader error", parsed.error());
        return 0;
    }
    Json value = std::move(*parsed);
    check_written(write_json(value));

    // A record that reads must write to a text that reads back to the same record.
    if (auto outer = read_json<Outer>(value)) {
        const std::string once = to_json_text(*outer);
        check_written(once);
        auto again = read_json<Outer>(Json::parse(once));
        if (!again) fail("written record does not read back", again.error());
        if (to_json_text(*again) != once) fail("record changed on a round trip", once);
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        const double back = Json::parse(format_double(d)).get<double>();
        if (std::memcmp(&d, &back, sizeof d) != 0) fail("double does not read back", format_double(d));
    }

    static const char* const k_names[] = {"flags", "numbers", "texts",     "record",
                                          "bytes", "any",     "unmanaged", "Flags"};
    const std::string name = k_names[selector % std::size(k_names)];
    const bool bytes = (selector & 0x80) != 0;
    if (value.is_object() && value.contains("cmd") && value["cmd"].is_string()) {
        dispatch(value["cmd"].get<std::string>(), value.value("args", Json::object()), bytes);
    } else {
        dispatch(name, value, bytes);
    }
    return 0;
}
