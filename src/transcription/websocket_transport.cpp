// The Beast WebSocket behind FrameTransport. Beast compiles slowly, so it stays in this one file.
// First, in a block of its own: it includes Asio's awaitable.hpp the way that header needs.
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <memory>
#include <optional>

#include "transcription/frame_transport.h"
#include "transcription/websocket_address.h"

namespace voxlane::transcription {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

using PlainSocket = websocket::stream<beast::tcp_stream>;
using TlsSocket = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// Completion token that reports failures in `ec` instead of throwing them into the coroutine.
auto into(error_code& ec) { return asio::redirect_error(asio::use_awaitable, ec); }

class WebSocketTransport final : public FrameTransport {
  public:
    explicit WebSocketTransport(asio::any_io_executor executor)
        : m_executor(std::move(executor)), m_tls(asio::ssl::context::tls_client), m_limit(m_executor) {}

    ~WebSocketTransport() override { drop(); }

    asio::awaitable<std::expected<void, TransportFailure>> connect(std::string address,
                                                                   std::chrono::milliseconds limit) override {
        auto target = parse_websocket_target(address);
        if (!target)
            co_return std::unexpected(TransportFailure{TransportFailure::Kind::error, target.error()});
        // Beast itself would accept anything: a plain socket may only reach this machine, and only a
        // name that needs resolving ("localhost") is looked up before that is decided.
        const bool resolve_first = !target->secure && is_localhost_name(target->host);
        if (!target->secure && !resolve_first && !plain_websocket_allowed(target->host, {}))
            co_return fail(plain_websocket_refusal(target->host));

        arm(Clock::now() + limit, [this] {
            m_resolver.cancel();
            close_socket();
        });
        error_code resolve_error;
        auto endpoints = co_await m_resolver.async_resolve(target->host, target->port, into(resolve_error));
        if (m_timed_out) co_return timed_out();
        if (resolve_error) co_return fail(resolve_error.message());
        if (resolve_first) {
            std::vector<std::string> resolved;
            for (const auto& entry : endpoints) resolved.push_back(entry.endpoint().address().to_string());
            if (!plain_websocket_allowed(target->host, resolved))
                co_return fail(plain_websocket_refusal(target->host));
        }

        std::expected<void, TransportFailure> outcome;
        if (target->secure) {
            auto tls = prepare_tls();
            if (!tls) co_return fail(tls.error());
            m_secure.emplace(m_executor, m_tls);
            outcome = co_await open(*m_secure, endpoints, *target);
        } else {
            m_plain.emplace(m_executor);
            outcome = co_await open(*m_plain, endpoints, *target);
        }
        disarm();
        co_return outcome;
    }

    asio::awaitable<std::expected<void, std::string>> send_text(std::string text) override {
        co_return co_await on_socket([&](auto& ws) { return write(ws, true, asio::buffer(text)); });
    }

    asio::awaitable<std::expected<void, std::string>> send_binary(std::vector<std::uint8_t> bytes) override {
        co_return co_await on_socket([&](auto& ws) { return write(ws, false, asio::buffer(bytes)); });
    }

    asio::awaitable<std::expected<Frame, TransportFailure>> read_frame(Clock::time_point deadline,
                                                                       bool report_control) override {
        co_return co_await on_socket([&](auto& ws) { return read(ws, deadline, report_control); });
    }

    void drop() override {
        disarm();
        close_socket();
    }

  private:
    // Runs `op` on whichever socket is open.
    template <class Op>
    auto on_socket(Op op) -> decltype(op(std::declval<PlainSocket&>())) {
        using Result = typename decltype(op(std::declval<PlainSocket&>()))::value_type;
        if (m_secure) co_return co_await op(*m_secure);
        if (m_plain) co_return co_await op(*m_plain);
        co_return Result(std::unexpected(not_connected<typename Result::error_type>()));
    }

    template <class E>
    static E not_connected() {
        if constexpr (std::is_same_v<E, std::string>)
            return "not connected";
        else
            return TransportFailure{TransportFailure::Kind::error, "not connected"};
    }

    std::expected<void, std::string> prepare_tls() {
        error_code ec;
        // The system's CA store; SSL_CERT_FILE and SSL_CERT_DIR are honoured by OpenSSL here.
        m_tls.set_default_verify_paths(ec);
        if (ec) return std::unexpected(ec.message());
        m_tls.set_verify_mode(asio::ssl::verify_peer);
        return {};
    }

    // SNI and the name the certificate must carry. An IP literal is checked against the
    // certificate's IP addresses and gets no SNI, which must be a name.
    std::expected<void, std::string> bind_host_name(TlsSocket& ws, const std::string& host) {
        SSL* ssl = ws.next_layer().native_handle();
        error_code ec;
        asio::ip::make_address(host, ec);
        if (ec) {
            if (!SSL_set_tlsext_host_name(ssl, host.c_str()))
                return std::unexpected("cannot set the TLS server name");
            if (!SSL_set1_host(ssl, host.c_str()))
                return std::unexpected("cannot set the expected host name");
        } else if (!X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str())) {
            return std::unexpected("cannot set the expected IP address");
        }
        return {};
    }

    template <class Ws>
    asio::awaitable<std::expected<void, TransportFailure>> open(Ws& ws,
                                                                const tcp::resolver::results_type& endpoints,
                                                                const WebSocketTarget& target) {
        error_code connect_error;
        co_await beast::get_lowest_layer(ws).async_connect(endpoints, into(connect_error));
        if (m_timed_out) co_return timed_out();
        if (connect_error) co_return fail(connect_error.message());
        // The configuration and the stop are small writes right behind larger ones; with Nagle's rule on
        // they wait for the server's delayed acknowledgement (tens of milliseconds on every recording).
        error_code no_delay_error;
        beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true), no_delay_error);
        if constexpr (std::is_same_v<Ws, TlsSocket>) {
            if (auto bound = bind_host_name(ws, target.host); !bound) co_return fail(bound.error());
            error_code tls_error;
            co_await ws.next_layer().async_handshake(asio::ssl::stream_base::client, into(tls_error));
            if (m_timed_out) co_return timed_out();
            if (tls_error) co_return fail(tls_error.message());
        }
        // The limits are ours (the connect limit above, the read deadlines below): none of Beast's.
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = websocket::stream_base::none();
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        ws.set_option(timeouts);
        // A plain client handshake: Beast would add a User-Agent of its own.
        ws.set_option(websocket::stream_base::decorator(
            [](websocket::request_type& request) { request.erase(beast::http::field::user_agent); }));
        // A recording goes out as one frame, however long.
        ws.auto_fragment(false);
        ws.read_message_max(64 * 1024 * 1024);
        error_code handshake_error;
        co_await ws.async_handshake(target.authority, target.path, into(handshake_error));
        if (m_timed_out) co_return timed_out();
        if (handshake_error) co_return fail(handshake_error.message());
        co_return std::expected<void, TransportFailure>{};
    }

    template <class Ws, class Buffer>
    asio::awaitable<std::expected<void, std::string>> write(Ws& ws, bool text, Buffer buffer) {
        ws.text(text);
        error_code ec;
        co_await ws.async_write(buffer, into(ec));
        if (ec) co_return std::unexpected(ec.message());
        co_return std::expected<void, std::string>{};
    }

    template <class Ws>
    asio::awaitable<std::expected<Frame, TransportFailure>> read(Ws& ws, Clock::time_point deadline,
                                                                 bool report_control) {
        // Beast answers pings and close frames itself and never hands a control frame to a read.
        // A close frame ends the session, and its automatic reply would be a close frame from us:
        // the socket is closed under Beast instead, before it can answer. A ping or pong that is to be
        // reported ends the session too, so the same applies.
        std::optional<FrameKind> control;
        ws.control_callback([this, &control, report_control](websocket::frame_type kind, beast::string_view) {
            if (kind == websocket::frame_type::close)
                control = FrameKind::close;
            else if (report_control)
                control = kind == websocket::frame_type::ping ? FrameKind::ping : FrameKind::pong;
            else
                return;
            close_socket();
        });
        arm(deadline, [this] { close_socket(); });
        beast::flat_buffer buffer;
        error_code ec;
        co_await ws.async_read(buffer, into(ec));
        disarm();
        ws.control_callback();
        if (control == FrameKind::close) co_return Frame{FrameKind::close, close_reason(ws.reason())};
        if (control) co_return Frame{*control, {}};
        if (m_timed_out) co_return std::unexpected(TransportFailure{TransportFailure::Kind::timed_out, {}});
        if (!ec) {
            co_return Frame{ws.got_text() ? FrameKind::text : FrameKind::binary,
                            beast::buffers_to_string(buffer.data())};
        }
        if (ec == websocket::error::closed) co_return Frame{FrameKind::close, close_reason(ws.reason())};
        // A peer that just goes away (TCP end, or TLS end without close_notify) ends the stream; a
        // reset or anything else is a read error.
        if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated)
            co_return std::unexpected(TransportFailure{TransportFailure::Kind::end_of_stream, ec.message()});
        co_return std::unexpected(TransportFailure{TransportFailure::Kind::error, ec.message()});
    }

    // A close frame without a status code has no reason either.
    static std::string close_reason(const websocket::close_reason& reason) {
        if (reason.code == websocket::close_code::none) return "Unknown";
        return std::string(reason.reason.data(), reason.reason.size());
    }

    // One limit at a time: `on_expiry` stops what is pending, which then completes with an error
    // that `m_timed_out` turns into a time-out.
    template <class OnExpiry>
    void arm(Clock::time_point deadline, OnExpiry on_expiry) {
        m_timed_out = false;
        const auto armed = ++m_armed;
        m_limit.expires_at(deadline);
        // A wait that fired just as its operation finished is already queued and cannot be cancelled:
        // it must neither touch a transport that is gone nor time out the next operation.
        m_limit.async_wait(
            [this, alive = std::weak_ptr<int>(m_alive), armed, on_expiry](const error_code& ec) {
                if (ec || !alive.lock() || armed != m_armed) return;
                m_timed_out = true;
                on_expiry();
            });
    }
    void disarm() {
        ++m_armed;
        m_limit.cancel();
    }

    void close_socket() {
        error_code ignored;
        auto close = [&](auto& ws) {
            auto& socket = beast::get_lowest_layer(ws).socket();
            if (!socket.is_open()) return;
            socket.shutdown(tcp::socket::shutdown_both, ignored);
            socket.close(ignored);
        };
        if (m_secure) close(*m_secure);
        if (m_plain) close(*m_plain);
    }

    static std::unexpected<TransportFailure> fail(std::string text) {
        return std::unexpected(TransportFailure{TransportFailure::Kind::error, std::move(text)});
    }
    static std::unexpected<TransportFailure> timed_out() {
        return std::unexpected(TransportFailure{TransportFailure::Kind::timed_out, {}});
    }

    asio::any_io_executor m_executor;
    asio::ssl::context m_tls;
    tcp::resolver m_resolver{m_executor};
    asio::steady_timer m_limit;
    bool m_timed_out = false;
    std::uint64_t m_armed = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    std::optional<PlainSocket> m_plain;
    std::optional<TlsSocket> m_secure;
};

}  // namespace

std::unique_ptr<FrameTransport> make_websocket_transport(asio::any_io_executor executor) {
    return std::make_unique<WebSocketTransport>(std::move(executor));
}

}  // namespace voxlane::transcription
