/*
 * Runs small commands through a `CommandTable` and checks what reaches the reply. Calls go from
 * JSON arguments through `dispatch`, which reads the parameters in declared order, runs the body
 * and hands a value or an error text to a `Reply` sink. Several bodies leave traces in `ran` or in
 * managed state, so a test can tell a refused call from one that ran. State has to be managed on
 * the `App` before a command that asks for it is dispatched. The last tests build their own tables
 * to cover duplicate names and commands that reply from another thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/app.h"
#include "framework/json_input.h"
#include "shell/command/command_table.h"
#include "shell/command/record.h"

namespace voxlane::shell::command {
namespace {

using framework::Json;

// The struct's name is part of the tested behaviour: the unmanaged-state error quotes
// `AudioPlaybackManager`, so renaming it changes the expected text.
struct AudioPlaybackManager {
    std::vector<std::string> played;
};

// The saving commands append to `saved`, so comparing its size before and after a call shows
// whether a body ran. The error texts quote this type's name too.
struct DbState {
    std::vector<std::string> saved;
};

struct Clip {
    std::string id;
    // May be absent or null on input. With `{"id":"a"}` the reader passes over this field and
    // complains about `is_deleted` instead.
    std::optional<double> duration_seconds;
    // The default serves C++ code only; a JSON object without this key is refused with a missing
    // field error.
    bool is_deleted = false;
};
// The order given here is the order of the array form and of the written keys: `["n2",3,false]`
// reads as id, duration, deleted and comes back as an object with the keys in that same order.
VOXLANE_RECORD(Clip, id, duration_seconds, is_deleted)

struct Outcome {
    // Holds what `dispatch` returned. When it is false, `ok` and `err` both stay empty, because a
    // declined call sends no reply.
    bool handled = false;
    std::optional<std::string> ok;
    std::optional<std::string> err;
};

// A family shaped like the real ones: every parameter kind and every kind of result.
class DispatcherTest : public ::testing::Test {
  protected:
    DispatcherTest() {
        // `params` says where each argument of the body comes from, in the body's own argument
        // order: here the app itself, then the JSON key `visible`. Errors quote these key names,
        // so they are part of the expected texts.
        table.add("app_set_menu_bar_visibility", params(app_handle(), arg<bool>("visible")),
                  [this](framework::App&, bool visible) -> std::expected<void, std::string> {
                      ran.push_back("visible=" + std::string(visible ? "true" : "false"));
                      return {};
                  });
        // A body returning plain void gives the same `null` reply as one returning an empty
        // `std::expected<void, ...>`.
        table.add("show_overlay", params(app_handle()), [this](framework::App&) { ran.push_back("show"); });
        table.add("audio_feedback_play",
                  params(state<AudioPlaybackManager>("state"), arg<std::string>("sound")),
                  [](AudioPlaybackManager& p, std::string sound) -> std::expected<void, std::string> {
                      p.played.push_back(std::move(sound));
                      return {};
                  });
        // The pair is written as a two-element array, so 400 and 300 come back as `[400,300]`. Two
        // parameters of one type also let a test see which of them is reported first.
        table.add("resize_overlay",
                  params(app_handle(), arg<std::uint32_t>("width"), arg<std::uint32_t>("height")),
                  [](framework::App&, std::uint32_t w, std::uint32_t h) { return std::pair(w, h); });
        // Mixes a 32-bit and a 64-bit parameter so that each range limit is checked on its own;
        // `x` is widened only for the result.
        table.add("set_overlay_position", params(arg<std::int32_t>("x"), arg<std::int64_t>("y")),
                  [](std::int32_t x, std::int64_t y) {
                      return std::vector<std::int64_t>{x, y};
                  });
        table.add("audio_feedback_set_volume", params(arg<double>("volume")), [](double v) { return v; });
        table.add("db_get_transcriptions",
                  params(state<DbState>("dbState"), arg<std::string>("userId"),
                         arg<std::optional<std::uint32_t>>("limit")),
                  [](DbState&, const std::string& user, std::optional<std::uint32_t> limit) {
                      // Turns a missing limit into visible text, so `u` without a limit gives
                      // `u:none` and with 100 gives `u:100`.
                      return user + ":" + (limit ? std::to_string(*limit) : "none");
                  });
        table.add("db_save_audio_locally",
                  params(state<DbState>("dbState"), arg<std::string>("transcriptionId"),
                         arg<std::vector<std::uint8_t>>("audioData")),
                  [](DbState& db, std::string id,
                     std::vector<std::uint8_t> data) -> std::expected<std::string, std::string> {
                      // The id is stored before the result is built, so even a call whose result
                      // is wrong leaves a trace that the body ran.
                      db.saved.push_back(id);
                      return "local://" + id + "/" + std::to_string(data.size());
                  });
        table.add("db_save_note", params(state<DbState>("dbState"), arg<Clip>("note")),
                  [](DbState& db, Clip clip) -> std::expected<Clip, std::string> {
                      db.saved.push_back(clip.id);
                      // Returning the clip unchanged sends it through both the record reader and
                      // the record writer in one call.
                      return clip;
                  });
        table.add("db_get_note", params(arg<std::string>("id")),
                  [](const std::string& id) -> std::optional<Clip> {
                      if (id == "none") return std::nullopt;
                      // An empty optional result is written as `null`, while a found clip is
                      // written as an object whose empty duration is `null`. The deleted flag
                      // differs from the struct's default so that its value is seen to come
                      // through.
                      return Clip{id, std::nullopt, true};
                  });
        table.add("db_delete_setting", params(state<DbState>("dbState"), arg<std::string>("key")),
                  [](DbState&, const std::string&) -> std::expected<bool, std::string> {
                      // A failure from the body itself, as opposed to one from reading arguments;
                      // it must arrive without the `invalid args` prefix.
                      return std::unexpected("Failed to delete setting: disk I/O error");
                  });
        // The quotes and the newline in the result must be escaped when the string is written as
        // JSON.
        table.add("greet", params(arg<std::string>("name")),
                  [](const std::string& name) { return "Hello, \"" + name + "\"\n"; });
    }

    // Dispatches one call and returns what the reply received. The sinks write into the local
    // `out` by reference, so this works only for commands that reply before `dispatch` returns. An
    // asynchronous command would need a sink that outlives this function, as in the runtime task
    // test below.
    Outcome call(std::string name, Json args, bool bytes = false) {
        Outcome out;
        framework::Reply reply(
            [&](std::expected<Json, std::string> r) {
                // The JSON sink is given next to the text sink. The results expected below, such
                // as `1e20` and records with `id` before `duration_seconds`, are in the form of
                // the text sink, not of `dump()`.
                if (r)
                    out.ok = r->dump();
                else
                    out.err = r.error();
            },
            [&](std::expected<std::string, std::string> r) {
                if (r)
                    out.ok = *r;
                else
                    out.err = r.error();
            });
        // `bytes` marks the call as carrying a bytes payload, in which case no key can be looked
        // up in the arguments.
        framework::Invocation invocation{"main", std::move(name), std::move(args), bytes};
        out.handled = table.dispatch(app, invocation, reply);
        return out;
    }

    // The app and the fixture share the same objects, so a test can read `db->saved` after a call.
    // Tests about missing state leave this out or manage just one of the two.
    void manage_all() {
        app.states().manage(playback);
        app.states().manage(db);
    }

    framework::App app;
    CommandTable table;
    // Filled by the visibility and overlay commands only, in call order. The bodies reach it
    // through `this`, so the table must not be used after the fixture is gone.
    std::vector<std::string> ran;
    std::shared_ptr<AudioPlaybackManager> playback = std::make_shared<AudioPlaybackManager>();
    std::shared_ptr<DbState> db = std::make_shared<DbState>();
};

// One refused call: `args` is the JSON text of the whole argument object and `error` the exact
// text expected, since the comparison is for equality and not for a part of the message.
struct RejectCase {
    const char* command;
    const char* args;
    bool bytes;
    const char* error;
};

TEST_F(DispatcherTest, RejectsArgumentsWithTheReadersTexts) {
    manage_all();
    // The numbers sit just outside each range: 4294967296 is one above the u32 maximum, 2147483648
    // and -2147483649 one beyond either end of i32, and 9223372036854775808 one above the i64
    // maximum. A whole number with a fraction part, such as `2.0`, is still floating point and is
    // refused, and `1e3` is reported as `1000.0`. A null is a wrong type, while an absent key is a
    // missing key.
    const RejectCase cases[] = {
        {"app_set_menu_bar_visibility", R"({"visible":"yes"})", false,
         "invalid args `visible` for command `app_set_menu_bar_visibility`: invalid type: string \"yes\", "
         "expected a "
         "boolean"},
        {"app_set_menu_bar_visibility", R"({})", false,
         "invalid args `visible` for command `app_set_menu_bar_visibility`: command "
         "app_set_menu_bar_visibility "
         "missing required key visible"},
        {"app_set_menu_bar_visibility", R"({"visible":null})", false,
         "invalid args `visible` for command `app_set_menu_bar_visibility`: invalid type: null, expected a "
         "boolean"},
        {"app_set_menu_bar_visibility", R"({"visible":1})", false,
         "invalid args `visible` for command `app_set_menu_bar_visibility`: invalid type: integer `1`, "
         "expected a "
         "boolean"},
        {"app_set_menu_bar_visibility", R"({"Visible":true})", false,
         "invalid args `visible` for command `app_set_menu_bar_visibility`: command "
         "app_set_menu_bar_visibility "
         "missing required key visible"},
        {"resize_overlay", R"({"width":-1,"height":3})", false,
         "invalid args `width` for command `resize_overlay`: invalid value: integer `-1`, expected u32"},
        {"resize_overlay", R"({"width":4294967296,"height":3})", false,
         "invalid args `width` for command `resize_overlay`: invalid value: integer `4294967296`, expected "
         "u32"},
        {"resize_overlay", R"({"width":2.5,"height":3})", false,
         "invalid args `width` for command `resize_overlay`: invalid type: floating point `2.5`, expected "
         "u32"},
        {"resize_overlay", R"({"width":400,"height":2.0})", false,
         "invalid args `height` for command `resize_overlay`: invalid type: floating point `2.0`, expected "
         "u32"},
        {"resize_overlay", R"({"width":1e3,"height":3})", false,
         "invalid args `width` for command `resize_overlay`: invalid type: floating point `1000.0`, expected "
         "u32"},
        {"resize_overlay", R"({"width":"400","height":3})", false,
         "invalid args `width` for command `resize_overlay`: invalid type: string \"400\", expected u32"},
        // The first failing parameter wins; the later ones are not read.
        {"resize_overlay", R"({"width":"a","height":"b"})", false,
         "invalid args `width` for command `resize_overlay`: invalid type: string \"a\", expected u32"},
        {"resize_overlay", R"({"height":"b"})", false,
         "invalid args `width` for command `resize_overlay`: command resize_overlay missing required key "
         "width"},
        {"set_overlay_position", R"({"x":2147483648,"y":0})", false,
         "invalid args `x` for command `set_overlay_position`: invalid value: integer `2147483648`, expected "
         "i32"},
        {"set_overlay_position", R"({"x":-2147483649,"y":0})", false,
         "invalid args `x` for command `set_overlay_position`: invalid value: integer `-2147483649`, "
         "expected i32"},
        {"set_overlay_position", R"({"x":0,"y":9223372036854775808})", false,
         "invalid args `y` for command `set_overlay_position`: invalid value: integer `9223372036854775808`, "
         "expected i64"},
        {"set_overlay_position", R"({"x":0,"y":[1]})", false,
         "invalid args `y` for command `set_overlay_position`: invalid type: sequence, expected i64"},
        {"audio_feedback_set_volume", R"({"volume":"0.5"})", false,
         "invalid args `volume` for command `audio_feedback_set_volume`: invalid type: string \"0.5\", "
         "expected f64"},
        {"audio_feedback_set_volume", R"({"volume":{"v":1}})", false,
         "invalid args `volume` for command `audio_feedback_set_volume`: invalid type: map, expected f64"},
        {"db_get_transcriptions", R"({"userId":"u","limit":-5})", false,
         "invalid args `limit` for command `db_get_transcriptions`: invalid value: integer `-5`, expected "
         "u32"},
        {"db_get_transcriptions", R"({"userId":"u","limit":true})", false,
         "invalid args `limit` for command `db_get_transcriptions`: invalid type: boolean `true`, expected "
         "u32"},
        {"db_save_audio_locally", R"({"transcriptionId":"t","audioData":[0,255,256]})", false,
         "invalid args `audioData` for command `db_save_audio_locally`: invalid value: integer `256`, "
         "expected u8"},
        {"db_save_audio_locally", R"({"transcriptionId":"t","audioData":[1,-1]})", false,
         "invalid args `audioData` for command `db_save_audio_locally`: invalid value: integer `-1`, "
         "expected u8"},
        {"db_save_audio_locally", R"({"transcriptionId":"t","audioData":"AAEC"})", false,
         "invalid args `audioData` for command `db_save_audio_locally`: invalid type: string \"AAEC\", "
         "expected a "
         "sequence"},
        {"db_save_audio_locally", R"({"transcriptionId":"t","audioData":[1.5]})", false,
         "invalid args `audioData` for command `db_save_audio_locally`: invalid type: floating point `1.5`, "
         "expected "
         "u8"},
        {"db_save_audio_locally", R"({})", true,
         "invalid args `transcriptionId` for command `db_save_audio_locally`: command db_save_audio_locally "
         "expected "
         "a value for key transcriptionId but the IPC call used a bytes payload"},
        {"db_save_note", R"({"note":{"id":"a","is_deleted":false,"duration_seconds":"3"}})", false,
         "invalid args `note` for command `db_save_note`: invalid type: string \"3\", expected f64"},
        {"db_save_note", R"({"note":{"id":"a"}})", false,
         "invalid args `note` for command `db_save_note`: missing field `is_deleted`"},
        {"db_save_note", R"({"note":["a",null]})", false,
         "invalid args `note` for command `db_save_note`: invalid length 2, expected struct Clip with 3 "
         "elements"},
        {"db_save_note", R"({"note":["a",null,false,1]})", false,
         "invalid args `note` for command `db_save_note`: invalid length 4, expected fewer elements in "
         "array"},
        {"db_save_note", R"({"note":"{\"id\":\"a\",\"is_deleted\":false}"})", false,
         "invalid args `note` for command `db_save_note`: invalid type: string "
         "\"{\\\"id\\\":\\\"a\\\",\\\"is_deleted\\\":"
         "false}\", expected struct Clip"},
        {"db_save_note", R"({"note":null})", false,
         "invalid args `note` for command `db_save_note`: invalid type: null, expected struct Clip"},
        // The operation's own failure passes through unchanged.
        {"db_delete_setting", R"({"key":"k"})", false, "Failed to delete setting: disk I/O error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        // Taken anew for each case, so a body that ran by mistake is blamed on the case that
        // caused it.
        const auto saved_before = db->saved.size();
        auto r = call(c.command, Json::parse(c.args), c.bytes);
        // A refused call still counts as handled: the name was found, and the error is the
        // command's answer.
        EXPECT_TRUE(r.handled);
        EXPECT_EQ(r.ok, std::nullopt);
        EXPECT_EQ(r.err, c.error);
        EXPECT_EQ(db->saved.size(), saved_before) << "the operation ran";
    }
    // Covers the visibility command, which writes to `ran` and not to `db->saved`.
    EXPECT_TRUE(ran.empty());
}

// Compares two forms of the same arguments: a message from the call reader, where the long list is
// held as a byte string, and plain parsed JSON, where it is an array. Commands must not be able to
// tell them apart, whether they accept the list or refuse it.
TEST_F(DispatcherTest, AByteListHeldAsAByteStringReadsAsTheListItStandsFor) {
    manage_all();
    // What a page's call message holds: a long list of bytes as a byte string (the call reader's form).
    std::string list = "[";
    // Builds `[0,1,2,...]` with exactly `k_min_byte_string` entries. The remainder keeps each
    // entry between 0 and 255, so after 255 the list starts again at 0 and still fits a list of
    // bytes.
    for (std::size_t i = 0; i < framework::k_min_byte_string; ++i) list += (i ? "," : "") + std::to_string(i % 256);
    list += "]";
    // Only the first command wants a list of bytes. The others expect a number, a record and a
    // string, so their errors must describe the byte string just as they would an ordinary list.
    struct Case {
        const char* command;
        const char* key;
        const char* other_args;
    } cases[] = {
        {"db_save_audio_locally", "audioData", R"("transcriptionId":"t")"},
        {"set_overlay_position", "x", R"("y":1)"},
        {"db_save_note", "note", ""},
        {"greet", "name", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // The comma is added only if there are other arguments. The first case gives
        // `{"transcriptionId":"t","audioData":[0,1,...]}`, the third just `{"note":[0,1,...]}`.
        const std::string args = std::string("{") + c.other_args + (*c.other_args ? "," : "") + "\"" + c.key +
                                 "\":" + list + "}";
        const auto message = framework::parse_call_message(R"({"t":"k","c":")" + std::string(c.command) +
                                                           R"(","a":)" + args + "}");
        ASSERT_TRUE(message) << message.error();
        // Without this check the test could pass with an ordinary array on both sides and prove
        // nothing about byte strings.
        ASSERT_TRUE((*message)["a"][c.key].is_binary());
        const auto held = call(c.command, (*message)["a"]);
        const auto plain = call(c.command, Json::parse(args));
        EXPECT_EQ(held.ok, plain.ok);
        EXPECT_EQ(held.err, plain.err);
    }
    // The loop would also pass if both forms failed alike, so this pins the successful result: the
    // body must see the full number of bytes.
    EXPECT_EQ(call("db_save_audio_locally", (*framework::parse_call_message(
                                                 R"({"c":"db_save_audio_locally","a":{"transcriptionId":"t","audioData":)" +
                                                 list + "}}"))["a"])
                  .ok,
              "\"local://t/" + std::to_string(framework::k_min_byte_string) + "\"");
}

TEST_F(DispatcherTest, UnmanagedStateNamesParameterCommandAndType) {
    // Only the database state is managed, so the playback command fails while the database
    // commands keep working.
    app.states().manage(db);
    // The state comes first in parameter order, so it is reported although `sound` is missing as well.
    auto r = call("audio_feedback_play", Json::object());
    EXPECT_EQ(r.err,
              "state not managed for field `state` on command `audio_feedback_play`: no state of type "
              "`AudioPlaybackManager` was registered. You must call `.manage()` before using this command");
    // The same app still serves a command whose state is present, so one missing state does not
    // spoil the others.
    r = call("db_get_transcriptions", {{"userId", "u"}});
    EXPECT_EQ(r.ok, "\"u:none\"");

    // State belongs to the app and not to the table: the same table with an empty app now lacks
    // `DbState`, although the fixture's app has it.
    framework::App bare;
    Outcome out;
    // With a single sink, errors arrive there as well. An unexpected success would leave an empty
    // text and fail the comparison.
    framework::Reply reply([&](std::expected<Json, std::string> v) { out.err = v ? "" : v.error(); });
    ASSERT_TRUE(table.dispatch(bare, {"overlay", "db_save_note", Json::object()}, reply));
    EXPECT_EQ(
        out.err,
        "state not managed for field `dbState` on command `db_save_note`: no state of type `DbState` was "
        "registered. You must call `.manage()` before using this command");
}

// One successful call: `result` is the exact text of the reply, spacing and key order included.
struct AcceptCase {
    const char* command;
    const char* args;
    const char* result;
};

TEST_F(DispatcherTest, WritesResultsAsCompactJson) {
    manage_all();
    // Covers the accepting side of the limits, such as 4294967295 for u32 and the lowest i32 and
    // i64 values. An integer is fine where a double is wanted, so a volume of `1` is read and
    // written back as `1.0`.
    const AcceptCase cases[] = {
        {"app_set_menu_bar_visibility", R"({"visible":true})", "null"},
        {"show_overlay", R"({})", "null"},
        // Extra keys are ignored.
        {"app_set_menu_bar_visibility", R"({"visible":false,"extra":{"x":[1,2]},"Visible":"no"})", "null"},
        {"resize_overlay", R"({"width":400,"height":300})", "[400,300]"},
        {"resize_overlay", R"({"width":0,"height":4294967295})", "[0,4294967295]"},
        {"set_overlay_position", R"({"x":-2147483648,"y":-9223372036854775808})",
         "[-2147483648,-9223372036854775808]"},
        {"audio_feedback_set_volume", R"({"volume":1})", "1.0"},
        {"audio_feedback_set_volume", R"({"volume":0.25})", "0.25"},
        {"audio_feedback_set_volume", R"({"volume":1e20})", "1e20"},
        // Null and absent are the same for an optional argument.
        {"db_get_transcriptions", R"({"userId":"u","limit":null})", "\"u:none\""},
        {"db_get_transcriptions", R"({"userId":"u"})", "\"u:none\""},
        {"db_get_transcriptions", R"({"userId":"u","limit":100})", "\"u:100\""},
        {"db_save_audio_locally", R"({"transcriptionId":"t","audioData":[0,1,255]})", "\"local://t/3\""},
        {"db_save_audio_locally", R"({"transcriptionId":"t","audioData":[]})", "\"local://t/0\""},
        // Records: object (unknown keys ignored) or array in field order; written with keys in field order.
        {"db_save_note", R"({"note":{"is_deleted":true,"id":"n1","source":{"deep":[1]}}})",
         R"({"id":"n1","duration_seconds":null,"is_deleted":true})"},
        {"db_save_note", R"({"note":["n2",3,false]})",
         R"({"id":"n2","duration_seconds":3.0,"is_deleted":false})"},
        {"db_get_note", R"({"id":"none"})", "null"},
        {"db_get_note", R"({"id":"x"})", R"({"id":"x","duration_seconds":null,"is_deleted":true})"},
        {"greet", R"({"name":"Ünï"})", "\"Hello, \\\"Ünï\\\"\\n\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        auto r = call(c.command, Json::parse(c.args));
        EXPECT_TRUE(r.handled);
        EXPECT_EQ(r.err, std::nullopt);
        EXPECT_EQ(r.ok, c.result);
    }
    // Also proves the order and that each body ran once. The last entry is false because the key
    // `Visible` differs in case and is ignored, not taken for `visible`.
    EXPECT_EQ(ran, (std::vector<std::string>{"visible=true", "show", "visible=false"}));
}

TEST_F(DispatcherTest, DeclinesNamesThatAreNotExactlyACommand) {
    // Near misses of `show_overlay` by case, spaces, newline and hyphen, then an empty name, a
    // plugin name and a name that this table does not hold. A lookup that trimmed or folded case
    // would accept some of them.
    for (const char* name : {"Show_Overlay", "show_overlay ", " show_overlay", "show_overlay\n",
                             "SHOW_OVERLAY", "show-overlay", "", "plugin:clipboard|read_text", "db_init"}) {
        SCOPED_TRACE(name);
        auto r = call(name, Json::object());
        EXPECT_FALSE(r.handled);
        // Declined: the reply is left to the framework, which answers with its not-found text.
        EXPECT_EQ(r.ok, std::nullopt);
    }
    // None of the near misses may have started the overlay command. This must come before the next
    // call, which adds an entry.
    EXPECT_TRUE(ran.empty());
    // The exact name still works, so the refusals above come from the names and not from an empty
    // table.
    EXPECT_TRUE(call("show_overlay", Json::object()).handled);
}

TEST_F(DispatcherTest, ArgumentsThatAreNotAnObjectLackEveryKey) {
    // The array is not taken as positional arguments: `Ann` is not matched to the first parameter,
    // and the key counts as missing.
    auto r = call("greet", Json::array({"Ann"}));
    EXPECT_EQ(r.err, "invalid args `name` for command `greet`: command greet missing required key name");
}

TEST_F(DispatcherTest, ReplyWithoutTextSinkCarriesTheValue) {
    manage_all();
    std::optional<Json> value;
    // The reply is built without a text sink, so the result must come as a JSON value. A failure
    // is turned into the string `error`, which cannot equal the expected array.
    framework::Reply reply([&](std::expected<Json, std::string> r) { value = r.value_or("error"); });
    ASSERT_TRUE(table.dispatch(app, {"main", "resize_overlay", {{"width", 4}, {"height", 5}}}, reply));
    EXPECT_EQ(value, Json::array({4, 5}));
}

TEST(CommandTable, DeclaringANameTwiceIsRefused) {
    CommandTable table;
    table.add("greet", params(), [] {});
    // The second declaration throws and must leave the table as it was, with the first entry still
    // the only one.
    EXPECT_THROW(table.add("greet", params(), [] {}), std::logic_error);
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(table.names(), std::vector<std::string>{"greet"});
}

TEST(CommandTable, AsynchronousCommandRepliesFromARuntimeTask) {
    framework::App app;
    app.states().manage(std::make_shared<DbState>());
    CommandTable table;
    std::promise<void> release;
    // A shared future can be copied, so the command body can capture it by value and be copied
    // along with it.
    std::shared_future<void> released = release.get_future().share();
    table.add_async(
        "check_permissions", params(app_handle(), state<DbState>("dbState")),
        [released, caller = std::this_thread::get_id()](framework::App&, std::shared_ptr<DbState> db) {
            released.wait();
            return std::pair(db != nullptr, std::this_thread::get_id() != caller);
        });

    // The reply comes from another thread, so `text` is touched under this mutex until the wait
    // below is over.
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<std::string> text;
    framework::Reply reply([](std::expected<Json, std::string>) {},
                           [&](std::expected<std::string, std::string> r) {
                               std::lock_guard lock(mutex);
                               // An error text is stored too, so a failed command ends the wait at
                               // once and shows its message in the final comparison.
                               text = r.value_or(r.error());
                               cv.notify_all();
                           });
    // The body blocks until released, so the dispatcher must have returned without waiting for it.
    ASSERT_TRUE(table.dispatch(app, {"main", "check_permissions", Json::object()}, reply));
    // Certain to hold here, because the body cannot finish before the promise is set on the next
    // line.
    EXPECT_FALSE(reply.sent());
    release.set_value();
    std::unique_lock lock(mutex);
    // The predicate covers a reply that arrives before the wait starts, when the notification has
    // already gone by. The time limit turns a lost reply into a failure instead of a hang.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return text.has_value(); }));
    EXPECT_EQ(*text, "[true,true]");
}

TEST(CommandTable, AsynchronousCommandWithUnmanagedStateIsRejectedAtOnce) {
    framework::App app;
    CommandTable table;
    // Atomic because the body, if it were started by mistake, would run on another thread.
    std::atomic<bool> ran{false};
    table.add_async("request_permissions", params(state<DbState>("state")), [&](DbState&) { ran = true; });
    std::optional<std::string> err;
    framework::Reply reply([&](std::expected<Json, std::string> r) { err = r ? "" : r.error(); });
    // Missing state is found before any task is started, so the error is already there when
    // `dispatch` returns. That is why `err` can be read next without a lock or a wait.
    ASSERT_TRUE(table.dispatch(app, {"main", "request_permissions", Json::object()}, reply));
    EXPECT_EQ(err,
              "state not managed for field `state` on command `request_permissions`: no state of type "
              "`DbState` was "
              "registered. You must call `.manage()` before using this command");
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace voxlane::shell::command
