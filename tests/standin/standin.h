// Runs the stand-in service for a GoogleTest and talks to its control API.
//
//   voxlane::testing::Standin standin;                       // started on a free port
//   standin.set_scenario(R"({"transcribe":{"default":{"text":"hi"}}})");
//   ... point the code under test at standin.url() ...
//   auto log = standin.wait_for_log([](const nlohmann::json& e) { return e["kind"] == "closed"; });
//
// Link the test with voxlane_standin (CMake), which gives the paths of node and server.mjs.
#pragma once

#include <curl/curl.h>
#include <openssl/sha.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tools/child_process.h"

namespace voxlane::testing {

// Makes the test certificates in `dir` (see make-test-certs): ca.pem, localhost.pem/.key,
// other-host.pem/.key, untrusted-ca.pem and untrusted.pem/.key. Throws when openssl fails.
inline void make_test_certs(const std::filesystem::path& dir) {
    if (ChildProcess::run({VOXLANE_STANDIN_MAKE_CERTS, dir.string()}).first != 0)
        throw std::runtime_error("make-test-certs failed");
}

// The log never holds a bearer token: it names it by this digest (lower-case hex SHA-256), the
// same as `tokenDigest` of lib/token.mjs.
inline std::string token_digest(const std::string& token) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(token.data()), token.size(), digest);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char byte : digest) {
        out += hex[byte >> 4];
        out += hex[byte & 15];
    }
    return out;
}

class Standin {
  public:
    // Starts `node server.mjs` with `args` (for example {"--scenario", file}) and waits until it
    // listens. Throws when it does not start within 20 s.
    explicit Standin(std::vector<std::string> args = {})
        : m_dir(make_dir()), m_process(command(m_dir, std::move(args))) {
        // The first line of its output is the base URL, once it listens.
        auto line = m_process.read_line(std::chrono::seconds(20));
        if (!line || !line->starts_with("http")) throw std::runtime_error("the stand-in did not start");
        m_url = *line;
    }

    ~Standin() {
        m_process.stop();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    Standin(const Standin&) = delete;
    Standin& operator=(const Standin&) = delete;

    // The base URL, "http://127.0.0.1:PORT" (https with --tls).
    [[nodiscard]] const std::string& url() const { return m_url; }
    // Where uploaded files are saved.
    [[nodiscard]] std::filesystem::path saved_dir() const { return m_dir / "saved"; }

    // Replaces the scenario (JSON text); every route's attempts count from 1 again.
    void set_scenario(const std::string& scenario) { control("POST", "/_standin/scenario", scenario); }
    // Back to the start scenario, an empty log, open connections dropped.
    void reset() { control("POST", "/_standin/reset", ""); }
    // A JWT-shaped test token with this "sub", expiring `expires_in` seconds from now.
    [[nodiscard]] std::string token(const std::string& sub, long expires_in = 3600) {
        return control("GET", "/_standin/token?sub=" + sub + "&expires_in=" + std::to_string(expires_in), "");
    }
    // Every log entry so far.
    [[nodiscard]] std::vector<nlohmann::json> log() {
        std::vector<nlohmann::json> entries;
        std::istringstream lines(control("GET", "/_standin/log", ""));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) entries.push_back(nlohmann::json::parse(line));
        return entries;
    }
    // The whole log once `pred` holds for `count` entries; throws after `timeout`.
    std::vector<nlohmann::json> wait_for_log(const std::function<bool(const nlohmann::json&)>& pred,
                                             std::size_t count = 1,
                                             std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            auto entries = log();
            std::size_t n = 0;
            for (const auto& e : entries) n += pred(e) ? 1 : 0;
            if (n >= count) return entries;
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("log condition not met");
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }

  private:
    static std::size_t collect(char* data, std::size_t size, std::size_t n, void* out) {
        static_cast<std::string*>(out)->append(data, size * n);
        return size * n;
    }

    // One control call; throws unless the answer is 200. Over TLS the stand-in's own certificate is
    // not checked: this only reaches our child process on 127.0.0.1.
    std::string control(const char* method, const std::string& path, const std::string& body) {
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
        std::string out;
        const std::string address = m_url + path;
        curl_easy_setopt(curl.get(), CURLOPT_URL, address.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, method);
        if (std::string(method) == "POST") {
            curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
            curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        }
        curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYHOST, 0L);
        curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 20L);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &Standin::collect);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &out);
        if (curl_easy_perform(curl.get()) != CURLE_OK)
            throw std::runtime_error("stand-in control call failed");
        long status = 0;
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
        if (status != 200)
            throw std::runtime_error("stand-in control call: " + std::to_string(status) + " " + out);
        return out;
    }

    static std::filesystem::path make_dir() {
        char tmpl[] = "/tmp/voxlane-standin-gtest-XXXXXX";
        if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
        return tmpl;
    }

    static std::vector<std::string> command(const std::filesystem::path& dir, std::vector<std::string> args) {
        // --stdin-lifeline: the stand-in ends with the test process, even when that one crashes.
        std::vector<std::string> argv{VOXLANE_NODE_PATH, VOXLANE_STANDIN_SERVER, "--save-dir", dir / "saved",
                                      "--stdin-lifeline"};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

    std::filesystem::path m_dir;
    ChildProcess m_process;
    std::string m_url;
};

}  // namespace voxlane::testing
