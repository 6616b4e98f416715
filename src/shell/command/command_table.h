// The command table: every command the pages may call, declared with its typed parameters.
//
// A family file src/shell/commands/<family>_commands.cpp defines
//     void register_<family>_commands(command::CommandTable& table);
// and adds one line to the list in src/shell/invoke_handler.cpp. Each command is a few lines:
//
//     using namespace voxlane::shell::command;
//     table.add("db_get_setting", params(state<db::DbState>("dbState"), arg<std::string>("key")),
//               [](db::DbState& db, const std::string& key) -> std::expected<std::optional<std::string>,
//               std::string> {
//                   return db::get_setting(db, key);
//               });
//     table.add("app_set_menu_bar_visibility", params(app_handle(), arg<bool>("visible")),
//               [](framework::App& app, bool visible) -> std::expected<void, std::string> { ... });
//     table.add("greet", params(arg<std::string>("name")), [](std::string name) { return "Hello, " + name;
//     }); table.add_async("check_permissions", params(app_handle()), [](framework::App& app) { ... });
//
// Parameters, read in the order given; the first that fails is the reply and the body does not run:
//   app_handle()                the framework::App&
//   state<T>("name")            the managed state of type T: the body takes T& (or std::shared_ptr<T>);
//                               unregistered -> "state not managed for field `name` on command `cmd`: ..."
//   arg<T>("key")               args[key] read as T (json_read.h): bool, std::string, integers (range
//                               checked), double, std::vector<std::uint8_t> (bytes), std::vector<T>,
//                               records (record.h), framework::Json; std::optional<T>: absent or null is
//                               none. Errors: "invalid args `key` for command `cmd`: <reason>".
// The body returns std::expected<T, std::string>, std::expected<void, std::string>, a plain T or void.
// T is written as compact JSON (json_write.h); void answers null; an error text is the reply unchanged.
// add_async runs the body as a task on App::runtime() and replies from there; two calls may then run
// at the same time, so its body must not keep unguarded state of its own.
#pragma once

#include <cxxabi.h>

#include <cstdint>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/app.h"
#include "framework/ipc.h"
#include "shell/command/json_read.h"
#include "shell/command/json_write.h"

namespace voxlane::shell::command {

// The argument error of a command: "invalid args `{key}` for command `{command}`: {reason}".
[[nodiscard]] std::string argument_error(std::string_view key, std::string_view command,
                                         std::string_view reason);
// The unmanaged-state error naming the parameter, the command and the state's type.
[[nodiscard]] std::string unmanaged_state_error(std::string_view parameter, std::string_view command,
                                                std::string_view type);
// The unqualified name of a type ("AudioPlaybackManager" for voxlane::audio::AudioPlaybackManager).
[[nodiscard]] std::string short_type_name(const std::type_info& type);

struct AppParam {};

template <class T>
struct StateParam {
    std::string_view name;
};

template <class T>
struct ArgParam {
    std::string_view key;
};

// The parameters of one command, in declared order.
template <class... P>
struct Params {
    std::tuple<P...> list;
};

[[nodiscard]] constexpr AppParam app_handle() { return {}; }
template <class T>
[[nodiscard]] constexpr StateParam<T> state(std::string_view name) {
    return {name};
}
template <JsonReadable T>
[[nodiscard]] constexpr ArgParam<T> arg(std::string_view key) {
    return {key};
}
template <class... P>
[[nodiscard]] constexpr Params<P...> params(P... p) {
    return {std::tuple<P...>(p...)};
}

// A looked-up state, handed to the body as T& or std::shared_ptr<T>.
template <class T>
struct StateRef {
    std::shared_ptr<T> ptr;
    operator T&() const { return *ptr; }
    operator std::shared_ptr<T>() const { return ptr; }
};

struct AppRef {
    framework::App* app;
    operator framework::App&() const { return *app; }
};

namespace detail {

template <class P>
struct ParamValue;
template <>
struct ParamValue<AppParam> {
    using type = AppRef;
};
template <class T>
struct ParamValue<StateParam<T>> {
    using type = StateRef<T>;
};
template <class T>
struct ParamValue<ArgParam<T>> {
    using type = T;
};

struct CallContext {
    framework::App& app;
    const framework::Invocation& call;
};

inline std::expected<AppRef, std::string> resolve(const CallContext& ctx, const AppParam&) {
    return AppRef{&ctx.app};
}

template <class T>
std::expected<StateRef<T>, std::string> resolve(const CallContext& ctx, const StateParam<T>& p) {
    auto ptr = ctx.app.states().template get<T>();
    if (!ptr)
        return std::unexpected(unmanaged_state_error(p.name, ctx.call.command, short_type_name(typeid(T))));
    return StateRef<T>{std::move(ptr)};
}

template <class T>
struct IsByteList : std::false_type {};
template <>
struct IsByteList<std::vector<std::uint8_t>> : std::true_type {};
template <>
struct IsByteList<std::optional<std::vector<std::uint8_t>>> : std::true_type {};

// A long list of bytes may arrive held as a byte string (framework::parse_call_message): a byte
// parameter takes its bytes as they are; any other reads the list it stands for, with the same
// result and error texts.
template <class T>
std::expected<T, std::string> read_argument(const framework::Json& value) {
    if (!value.is_binary()) return JsonReader<T>::read(value);
    const auto& bytes = value.get_binary();
    if constexpr (IsByteList<T>::value) {
        return T(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    } else {
        return JsonReader<T>::read(framework::Json(framework::Json::array_t(bytes.begin(), bytes.end())));
    }
}

template <class T>
std::expected<T, std::string> resolve(const CallContext& ctx, const ArgParam<T>& p) {
    const auto& command = ctx.call.command;
    if (ctx.call.bytes_payload) {
        return std::unexpected(argument_error(p.key, command,
                                              "command " + command + " expected a value for key " +
                                                  std::string(p.key) +
                                                  " but the IPC call used a bytes payload"));
    }
    const framework::Json* value = nullptr;
    if (ctx.call.args.is_object()) {
        auto it = ctx.call.args.find(p.key);
        if (it != ctx.call.args.end()) value = &*it;
    }
    if (value == nullptr) {
        if constexpr (IsOptional<T>::value) {
            return T{};
        } else {
            return std::unexpected(argument_error(
                p.key, command, "command " + command + " missing required key " + std::string(p.key)));
        }
    }
    auto read = read_argument<T>(*value);
    if (!read) return std::unexpected(argument_error(p.key, command, read.error()));
    return read;
}

// Reads every parameter in order; the first failure is returned and the rest are not read.
template <class... P, std::size_t... I>
std::expected<std::tuple<typename ParamValue<P>::type...>, std::string> resolve_all(
    const CallContext& ctx, const std::tuple<P...>& list, std::index_sequence<I...>) {
    std::tuple<std::optional<typename ParamValue<P>::type>...> values;
    std::optional<std::string> error;
    (
        [&] {
            if (error) return;
            auto value = resolve(ctx, std::get<I>(list));
            if (!value) {
                error = std::move(value.error());
            } else {
                std::get<I>(values).emplace(std::move(*value));
            }
        }(),
        ...);
    if (error) return std::unexpected(std::move(*error));
    return std::tuple<typename ParamValue<P>::type...>(std::move(*std::get<I>(values))...);
}

template <class R>
struct IsExpected : std::false_type {};
template <class T, class E>
struct IsExpected<std::expected<T, E>> : std::true_type {};

// Runs the body and turns its outcome into the reply.
template <class F, class Tuple>
void run_and_reply(F& body, Tuple&& values, const framework::Reply& reply) {
    using R = decltype(std::apply(body, std::forward<Tuple>(values)));
    try {
        if constexpr (std::is_void_v<R>) {
            std::apply(body, std::forward<Tuple>(values));
            reply.ok_text("null");
        } else if constexpr (IsExpected<R>::value) {
            R result = std::apply(body, std::forward<Tuple>(values));
            if (!result) {
                reply.err(std::string(std::move(result.error())));
            } else if constexpr (std::is_void_v<typename R::value_type>) {
                reply.ok_text("null");
            } else {
                reply.ok_text(to_json_text(*result));
            }
        } else {
            reply.ok_text(to_json_text(std::apply(body, std::forward<Tuple>(values))));
        }
    } catch (const std::exception& e) {
        reply.err(e.what());
    } catch (...) {
        reply.err("command failed");
    }
}

}  // namespace detail

class CommandTable {
  public:
    using Handler =
        std::function<void(framework::App&, const framework::Invocation&, const framework::Reply&)>;

    // Declares a command that runs on the calling thread and replies before dispatch() returns.
    // A name declared twice is a programming error (std::logic_error).
    template <class... P, class F>
    void add(std::string name, Params<P...> params, F body) {
        insert(std::move(name), [params = std::move(params), body = std::move(body)](
                                    framework::App& app, const framework::Invocation& call,
                                    const framework::Reply& reply) mutable {
            auto values = detail::resolve_all(detail::CallContext{app, call}, params.list,
                                              std::index_sequence_for<P...>{});
            if (!values) {
                reply.err(std::move(values.error()));
                return;
            }
            detail::run_and_reply(body, std::move(*values), reply);
        });
    }

    // Declares a command whose parameters are read on the calling thread and whose body then runs as a
    // task on App::runtime(); the reply comes from the task.
    template <class... P, class F>
    void add_async(std::string name, Params<P...> params, F body) {
        auto shared_body = std::make_shared<F>(std::move(body));
        insert(std::move(name),
               [params = std::move(params), shared_body](
                   framework::App& app, const framework::Invocation& call, const framework::Reply& reply) {
                   auto values = detail::resolve_all(detail::CallContext{app, call}, params.list,
                                                     std::index_sequence_for<P...>{});
                   if (!values) {
                       reply.err(std::move(values.error()));
                       return;
                   }
                   auto shared_values = std::make_shared<std::decay_t<decltype(*values)>>(std::move(*values));
                   app.runtime().spawn([shared_body, shared_values, reply] {
                       detail::run_and_reply(*shared_body, std::move(*shared_values), reply);
                   });
               });
    }

    // Runs the command named exactly `call.command`; false (nothing done) when there is none.
    bool dispatch(framework::App& app, const framework::Invocation& call,
                  const framework::Reply& reply) const;

    [[nodiscard]] bool contains(std::string_view name) const;
    [[nodiscard]] std::size_t size() const { return m_commands.size(); }
    [[nodiscard]] std::vector<std::string> names() const;

  private:
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    void insert(std::string name, Handler handler);

    // Handlers keep their state in the table; mutable bodies are allowed and run one call at a time.
    std::unordered_map<std::string, std::shared_ptr<Handler>, NameHash, std::equal_to<>> m_commands;
};

}  // namespace voxlane::shell::command
