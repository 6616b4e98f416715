// The local service of a build made for it: started by the program when nothing answers on the
// build's loopback address, so that a start at sign-in, from the desktop entry or from a voxlane: link
// finds its service as a start from scripts/run does; stopped when the program ends.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace voxlane::shell {

// The port of a plain-http loopback base URL ("http://127.0.0.1:47480", a trailing "/" allowed);
// none for any other address.
[[nodiscard]] std::optional<std::uint16_t> local_service_port(std::string_view base_url);

// Whether something accepts connections on 127.0.0.1:port.
[[nodiscard]] bool loopback_port_answers(std::uint16_t port);

class LocalService {
  public:
    // When `command` is set (the build's scripts/local-service) and the build's service address is a
    // loopback port on which nothing answers: starts `command --data DIR --port PORT` (DIR:
    // $XDG_DATA_HOME/Voxlane/local-service), its output on the program's terminal, and waits (bounded)
    // until it answers. Null when none was needed or it could not start (then logged and told on the
    // terminal; the program runs on and its pages report the unreachable service).
    [[nodiscard]] static std::unique_ptr<LocalService> start_when_missing(std::string_view command);

    LocalService(pid_t pid, std::uint16_t port) : m_pid(pid), m_port(port) {}
    ~LocalService() { stop(); }
    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;

    // Ends the service: SIGTERM, then SIGKILL after a bounded wait. Once; later calls do nothing. A
    // restart calls it before it starts the next process, which then finds the port free and starts
    // its own service.
    void stop();

  private:
    pid_t m_pid;
    std::uint16_t m_port;
};

}  // namespace voxlane::shell
