// Cost of one call through the command table: name lookup, argument reading, body, result writing.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "framework/app.h"
#include "shell/command/command_table.h"
#include "shell/command/record.h"
#include "shell/invoke_handler.h"

namespace voxlane::shell::command {
namespace {

// A record with plain strings, optional fields and a flag with a default. The fixture fills it by
// position, so a change in the order of the fields has to be made there too.
struct NoteLike {
    std::string id;
    std::string user_id;
    std::string content;
    std::string content_preview;
    std::optional<double> duration_seconds;
    std::string created_at;
    std::string modified_at;
    std::optional<std::string> synced_at;
    bool is_deleted = false;
};
VOXLANE_RECORD(NoteLike, id, user_id, content, content_preview, duration_seconds, created_at, modified_at,
               synced_at, is_deleted)

struct Store {
    // The state that the two db commands below ask for.
    std::vector<NoteLike> notes;
};

// Holds the application and the command table that the dispatch benchmarks share. Both members are
// constructed before the constructor's body runs, so the body can fill them although they are
// declared further down.
struct Fixture {
    // Adds filler_command_0 to filler_command_119 and then the three commands that are really
    // called, 123 names in all.
    Fixture() {
        // As many names as the program's table, so that the lookup is measured at its real size.
        for (int i = 0; i < 120; ++i) table.add("filler_command_" + std::to_string(i), params(), [] {});
        // The body does nothing, so a call costs only the work around it.
        table.add("app_set_menu_bar_visibility", params(app_handle(), arg<bool>("visible")),
                  [](framework::App&, bool) -> std::expected<void, std::string> { return {}; });
        // Stores nothing, so the shared fixture stays the same however often this runs. The note
        // is passed by value, as an object of its own for each call.
        table.add("db_save_note", params(state<Store>("dbState"), arg<NoteLike>("note")),
                  [](Store&, NoteLike note) -> std::expected<bool, std::string> { return !note.id.empty(); });
        // The lambda returns by value, so copying the hundred notes is part of each call's time.
        // The user id is read as an argument but filters nothing.
        table.add("db_get_notes", params(state<Store>("dbState"), arg<std::string>("userId")),
                  [](Store& s, const std::string&) { return s.notes; });
        auto store = std::make_shared<Store>();
        for (int i = 0; i < 100; ++i)
            store->notes.push_back({"id-" + std::to_string(i), "user", "A note of some length, with words.",
                                    "A note of some", 12.5, "2026-12-15T10:00:00.000Z", "2026-12-15 10:00:00",
                                    std::nullopt, false});
        app.states().manage(store);
    }

    // Dispatches the same call once per iteration, with a new Reply each time, whose construction
    // is therefore timed as well. The callback adds up the length of successful results for the
    // throughput figure; an error adds nothing.
    void run(benchmark::State& state, const framework::Invocation& call) {
        std::size_t bytes = 0;
        for (auto _ : state) {
            framework::Reply reply(nullptr, [&](std::expected<std::string, std::string> r) {
                if (r) bytes += r->size();
            });
            benchmark::DoNotOptimize(table.dispatch(app, call, reply));
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    }

    framework::App app;
    CommandTable table;
};

// Built on the first use and kept until the process ends. The benchmarks call it before their loop
// starts, so filling the table is not timed.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_DispatchSmallCall(benchmark::State& state) {
    fixture().run(state, {"main", "app_set_menu_bar_visibility", {{"visible", true}}});
}
BENCHMARK(BM_DispatchSmallCall);

// Passes a string where the command takes a bool, to measure the way out when reading an argument
// fails.
void BM_DispatchRejectedArgument(benchmark::State& state) {
    fixture().run(state, {"main", "app_set_menu_bar_visibility", {{"visible", "yes"}}});
}
BENCHMARK(BM_DispatchRejectedArgument);

// The fixture adds no command of this name, so the call ends at the lookup.
void BM_DispatchUnknownName(benchmark::State& state) {
    fixture().run(state, {"main", "Show_Overlay", framework::Json::object()});
}
BENCHMARK(BM_DispatchUnknownName);

// Leaves out the optional synced_at and gives duration_seconds as an integer, though the field is
// a double.
void BM_DispatchRecordArgument(benchmark::State& state) {
    fixture().run(state, {"main",
                          "db_save_note",
                          {{"note",
                            {{"id", "n1"},
                             {"user_id", "u"},
                             {"content", "Some dictated text"},
                             {"content_preview", "Some dictated"},
                             {"duration_seconds", 3},
                             {"created_at", "2026-12-15T10:00:00.000Z"},
                             {"modified_at", "2026-12-15T10:00:00.000Z"},
                             {"is_deleted", false}}}}});
}
BENCHMARK(BM_DispatchRecordArgument);

// The opposite weight to the record argument: a tiny request, and a result of a hundred records to
// write.
void BM_DispatchHundredRecordsResult(benchmark::State& state) {
    fixture().run(state, {"main", "db_get_notes", {{"userId", "user"}}});
}
BENCHMARK(BM_DispatchHundredRecordsResult);

// Builds the program's own table anew in each iteration, without the fixture. Asking for the size
// gives the optimiser a value that it must keep.
void BM_BuildProgramTable(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(shell::build_command_table().size());
}
BENCHMARK(BM_BuildProgramTable);

}  // namespace
}  // namespace voxlane::shell::command
