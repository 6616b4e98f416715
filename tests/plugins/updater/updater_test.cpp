// The updater against a loopback HTTPS feed whose certificate authority and signing key the test makes.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "framework/app.h"
#include "framework/plugins/updater/updater_plugin.h"
#include "plugins/support/glib_backend.h"
#include "plugins/updater/signer.h"

// POSIX leaves this declaration to the program. It hands the test's own environment to the spawned
// server.
extern char** environ;

using namespace voxlane::framework;
using namespace voxlane::framework::plugins;
namespace fs = std::filesystem;

namespace {

// Returns the bytes unchanged, or an empty string when the file cannot be opened.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}
// Returns void because the fatal GoogleTest checks need it. The command is part of the failure
// message.
void sh(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// Certificates: a test CA with a server certificate for 127.0.0.1, one for another host name, and a
// second CA that the client may be told to trust instead.
void make_certificates(const fs::path& dir) {
    // P-256 keys are quick to make, and -nodes leaves them without a passphrase, so the server can
    // load them unattended.
    const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const std::string cd = "cd '" + dir.string() + "' && ";
    // Both authorities sign themselves and carry the CA flag and the certificate-signing usage, so
    // each can serve as the client's trust root.
    for (const char* ca : {"ca", "other-ca"})
        sh(cd + "openssl req -x509 " + ec + " -keyout " + ca + ".key -out " + ca +
           ".pem -days 2 -subj '/CN=" + ca +
           "' -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign 2>/dev/null");
    // Both certificates are signed by "ca", so the one for the wrong host has a valid chain and
    // can fail only on its name. The name goes in through an extension file because `openssl x509
    // -req` does not copy extensions from the request by default.
    for (auto [name, san] : {std::pair{"server", "IP:127.0.0.1"}, {"wrong-host", "DNS:updates.invalid"}}) {
        write_file(dir / (std::string(name) + ".ext"), std::string("subjectAltName=") + san + "\n");
        sh(cd + "openssl req " + ec + " -keyout " + name + ".key -out " + name + ".csr -subj /CN=" + name +
           " 2>/dev/null && openssl x509 -req -in " + name +
           ".csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 " + "-extfile " + name + ".ext -out " +
           name + ".pem 2>/dev/null");
    }
}

// Runs the Python feed server as a child process for as long as the object lives. The server reads
// its files from the root directory and reports its port by writing a file there.
class FeedServer {
  public:
    FeedServer(const fs::path& root, const std::string& cert) : m_root(root) {
        // Servers started one after another share this directory. A port file left by an earlier
        // one would end the wait below at once and give the wrong port.
        fs::remove(root / "port");
        std::vector<std::string> args{"python3",
                                      VOXLANE_FEED_SERVER,
                                      root.string(),
                                      (root / (cert + ".pem")).string(),
                                      (root / (cert + ".key")).string(),
                                      (root / "port").string()};
        // posix_spawnp wants writable char pointers ended by a null. They point into `args`, which
        // must not change or go away before the call.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // A failed spawn leaves the pid at 0, and the destructor then skips kill(), which would
        // signal the whole process group for pid 0.
        if (posix_spawnp(&m_pid, "python3", nullptr, nullptr, argv.data(), environ) != 0) m_pid = 0;
        // Waits up to the default ten seconds. If no port file appears, port() stays 0.
        voxlane::test::pump_until([&] { return fs::exists(root / "port"); });
        if (fs::exists(root / "port")) m_port = std::stoi(read_file(root / "port"));
    }
    ~FeedServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            // Reaps the child, so the server is really gone before the next one starts or the
            // directory is removed.
            waitpid(m_pid, nullptr, 0);
        }
    }
    int port() const { return m_port; }

  private:
    fs::path m_root;
    pid_t m_pid = 0;
    int m_port = 0;
};

// The tests share one directory with the certificates. The release, route and package files in it
// are the channel between a test and the server: a test changes what the feed answers by rewriting
// them.
class UpdaterTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The process id keeps test processes that run at the same time out of each other's files.
        s_dir = fs::temp_directory_path() / ("voxlane-updater-" + std::to_string(getpid()));
        fs::create_directories(s_dir);
        make_certificates(s_dir);
    }
    static void TearDownTestSuite() { fs::remove_all(s_dir); }

    void SetUp() override {
        // The log outlives a test because the directory does. Old lines would upset the tests that
        // count requests or expect no log at all.
        fs::remove(s_dir / "requests.log");
        install_path = s_dir / "voxlane";
        write_file(install_path, "old executable");
        // Gives the old executable a known mode, which the install test expects to find on its
        // replacement.
        fs::permissions(install_path, fs::perms(0755));
        // The fixed seed gives the same package bytes on every run.
        std::mt19937 random(7);
        package.resize(300 * 1024);
        // The cast keeps the low eight bits of each number, so zero bytes and line ends occur in
        // the package too.
        for (auto& c : package) c = char(random());
        write_file(s_dir / "package", package);
    }

    // The plug-in as the program sets it up, with the feed on the loopback server.
    std::unique_ptr<UpdaterPlugin> make_plugin(int port, const std::string& ca = "ca",
                                               std::string scheme = "https") {
        Context context;
        context.version = "2.24.3";
        // The names in double braces are placeholders for the plug-in to fill in. With version
        // 2.24.3 on 64-bit x86 Linux the path becomes k_feed_path, the route the tests serve.
        context.plugin_config = {{"updater",
                                  {{"endpoints",
                                    {scheme + "://127.0.0.1:" + std::to_string(port) +
                                     "/api/updates/stable/{{target}}-{{arch}}/{{current_version}}"}},
                                   {"pubkey", signer.public_key_config()}}}};
        // Context and backend go into the app before initialize() receives it. The app is given
        // the backend's address, not a copy.
        app.set_context(context);
        app.set_backend(&backend);
        // These options point the plug-in at the test's own authority and at a file in the test
        // directory, so neither the system's certificates nor the running test binary is involved.
        auto plugin = std::make_unique<UpdaterPlugin>(
            UpdaterOptions{.ca_file = (s_dir / (ca + ".pem")).string(), .install_path = install_path});
        plugin->initialize(app);
        return plugin;
    }

    // Publishes a release by rewriting the files the server answers from. It can be called again
    // while the server runs. `port` must be set first, since it becomes part of the package URL.
    void serve_release(const std::string& version, const std::string& signature, int status = 200) {
        Json release{{"version", version},
                     {"notes", "Faster"},
                     {"pub_date", "2026-12-01T00:00:00Z"},
                     {"platforms",
                      {{"linux-x86_64",
                        {{"url", "https://127.0.0.1:" + std::to_string(port) + "/package"},
                         {"signature", signature}}}}}};
        write_file(s_dir / "release.json", release.dump());
        // /package serves the same bytes whatever signature the release carries, so a test spoils
        // an update through the signature alone.
        write_file(s_dir / "routes.json", Json{{k_feed_path, {{"status", status}, {"file", "release.json"}}},
                                               {"/package", {{"file", "package"}}}}
                                              .dump());
    }

    std::expected<Json, std::string> call(Plugin& plugin, const std::string& command, Json args) {
        return voxlane::test::call(app, plugin, command, std::move(args));
    }

    static inline fs::path s_dir;
    static inline const std::string k_feed_path = "/api/updates/stable/linux-x86_64/2.24.3";
    voxlane::test::Signer signer;
    // Declared before `app`, which holds its address, so it is destroyed after it.
    voxlane::test::GlibBackend backend;
    App app;
    fs::path install_path;
    std::string package;
    // Stays 0 until a test copies its server's port here, which serve_release() relies on.
    int port = 0;
};

}  // namespace

TEST_F(UpdaterTest, NoContentMeansNoUpdateAndTheChannelHeaderTravels) {
    write_file(s_dir / "routes.json", Json{{k_feed_path, {{"status", 204}}}}.dump());
    FeedServer server(s_dir, "server");
    ASSERT_NE(server.port(), 0);
    auto plugin = make_plugin(server.port());

    // An expected that holds an error compares unequal to any value, so this line fails on an
    // error as well as on an offered update.
    EXPECT_EQ(call(*plugin, "check", {{"headers", {{"X-Update-Channel", "beta"}}}}), Json(nullptr));
    EXPECT_EQ(call(*plugin, "check", Json::object()), Json(nullptr));

    std::ifstream log(s_dir / "requests.log");
    std::string line;
    // The log has one JSON object per line, in the order of the requests.
    std::vector<Json> requests;
    while (std::getline(log, line)) requests.push_back(Json::parse(line));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["path"], k_feed_path);
    EXPECT_EQ(requests[0]["headers"].value("X-Update-Channel", ""), "beta");
    // The second check passed no headers, so the header of the first must not stick to the
    // plug-in.
    EXPECT_FALSE(requests[1]["headers"].contains("X-Update-Channel"));
}

TEST_F(UpdaterTest, NewerVersionDownloadsWithProgressAndReplacesTheExecutable) {
    FeedServer server(s_dir, "server");
    port = server.port();
    serve_release("2.25.0", signer.signature(package));
    auto plugin = make_plugin(port);

    auto update = call(*plugin, "check", Json::object());
    ASSERT_TRUE(update) << update.error();
    ASSERT_TRUE(update->is_object());
    EXPECT_EQ((*update)["version"], "2.25.0");
    EXPECT_EQ((*update)["currentVersion"], "2.24.3");
    EXPECT_EQ((*update)["body"], "Faster");

    // The rid from the check says which update to install, and `channel` is the event name under
    // which the progress is recorded.
    auto done =
        call(*plugin, "download_and_install", {{"rid", (*update)["rid"]}, {"channel", "updater:progress-1"}});
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(read_file(install_path), package);
    // The new file must take over the mode 0755 of the one it replaces.
    EXPECT_EQ(fs::status(install_path).permissions() & fs::perms::all, fs::perms(0755));

    auto events = backend.events("updater:progress-1");
    // Three is the least a download can give: Started, one Progress and Finished. The check is
    // fatal because front() and back() follow.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().payload,
              (Json{{"event", "Started"}, {"data", {{"contentLength", package.size()}}}}));
    EXPECT_EQ(events.back().payload, (Json{{"event", "Finished"}}));
    std::size_t total = 0;
    // Skips the first and the last event. Writing i + 1 < size() avoids subtracting from an
    // unsigned size.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].payload["event"], "Progress");
        total += events[i].payload["data"]["chunkLength"].get<std::size_t>();
    }
    // The chunk lengths must add up to 300 * 1024 = 307200 bytes, so no part is reported twice or
    // left out.
    EXPECT_EQ(total, package.size());
    EXPECT_GT(events.size(), 3u) << "a 300 KiB package arrives in more than one chunk";
}

TEST_F(UpdaterTest, SameOrOlderVersionIsNoUpdate) {
    FeedServer server(s_dir, "server");
    port = server.port();
    auto plugin = make_plugin(port);
    // A pre-release ranks below its release, so 2.24.3-beta.1 is older than 2.24.3. The signature
    // is valid in each round, which leaves the version as the only ground for refusal.
    for (const char* version : {"2.24.3", "2.24.3-beta.1", "1.9.9"}) {
        serve_release(version, signer.signature(package));
        EXPECT_EQ(call(*plugin, "check", Json::object()), Json(nullptr)) << version;
    }
}

TEST_F(UpdaterTest, TamperedPackageOrSignatureInstallsNothing) {
    FeedServer server(s_dir, "server");
    port = server.port();
    voxlane::test::Signer stranger;
    struct Case {
        const char* name;
        std::string signature;
        const char* error;
    } cases[] = {
        {"package changed after signing", signer.signature(package + "x"),
         "The update was not installed: the signature does not match the package"},
        {"signed with another key", stranger.signature(package),
         "The update was not installed: the signature was made with another key"},
        {"signature replaced by junk", voxlane::test::base64("junk"),
         "The update was not installed: the signature is malformed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serve_release("2.25.0", c.signature);
        // A new plug-in in each round starts its numbering afresh, which is why the message below
        // can name update 1 every time.
        auto plugin = make_plugin(port);
        auto update = call(*plugin, "check", Json::object());
        // The check still offers the update, because the signature is judged only once the package
        // has been downloaded.
        ASSERT_TRUE(update && update->is_object());
        auto done = call(*plugin, "download_and_install", {{"rid", (*update)["rid"]}});
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error(), c.error);
        EXPECT_EQ(read_file(install_path), "old executable");
        // A refused package must not be kept as downloaded, or a separate install call could still
        // put it in place.
        EXPECT_EQ(call(*plugin, "install", {{"rid", (*update)["rid"]}}).error(),
                  "The update 1 has not been downloaded");
        std::vector<std::string> leftovers;
        // The executable lies in this directory too, so a temporary file left beside it would be
        // found here.
        for (auto& entry : fs::directory_iterator(s_dir))
            if (entry.path().filename().string().starts_with(".voxlane.tmp")) leftovers.push_back(entry.path());
        EXPECT_TRUE(leftovers.empty());
    }
}

TEST_F(UpdaterTest, UntrustedCertificatesAndPlainHttpAreRefused) {
    struct Case {
        const char* name;
        const char* server_cert;
        const char* trusted_ca;
        const char* scheme;
        const char* error_start;
    } cases[] = {
        {"certificate from an authority the client does not trust", "server", "other-ca", "https",
         "Could not reach the update feed: "},
        {"certificate for another host name", "wrong-host", "ca", "https",
         "Could not reach the update feed: "},
        {"plain http", "server", "ca", "http", "Could not reach the update feed: http://127.0.0.1:"},
    };
    // Each case differs from a working setup in one point: the trusted authority, the host name or
    // the scheme.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every round needs its own server because the certificate is fixed at start. It is
        // stopped at the end of the round.
        FeedServer server(s_dir, c.server_cert);
        port = server.port();
        // The release is newer and properly signed, so a check that got through would succeed and
        // be noticed.
        serve_release("2.25.0", signer.signature(package));
        auto plugin = make_plugin(port, c.trusted_ca, c.scheme);
        auto result = call(*plugin, "check", Json::object());
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().starts_with(c.error_start)) << result.error();
        EXPECT_FALSE(fs::exists(s_dir / "requests.log"))
            << "nothing may reach the handler over a refused channel";
    }
}

TEST_F(UpdaterTest, FailingFeedAndMalformedAnswersFailTheCheck) {
    FeedServer server(s_dir, "server");
    port = server.port();
    auto plugin = make_plugin(port);
    // The body is a valid newer release, so the status alone must make the check fail.
    serve_release("2.25.0", signer.signature(package), 500);
    EXPECT_EQ(call(*plugin, "check", Json::object()).error(), "The update feed answered with status 500");
    // The answer is valid JSON with a newer version, but it lists a package for another platform
    // only.
    write_file(s_dir / "release.json", R"({"version": "2.25.0", "platforms": {"windows-x86_64": {}}})");
    write_file(s_dir / "routes.json", Json{{k_feed_path, {{"file", "release.json"}}}}.dump());
    EXPECT_EQ(call(*plugin, "check", Json::object()).error(),
              "The update feed's answer is not a release: no package for linux-x86_64");
    // A line break in a header value would start a second header. The feed still serves the
    // malformed release from above, so this error shows that the headers are judged before any
    // answer.
    EXPECT_EQ(call(*plugin, "check", {{"headers", {{"X-Evil", "a\r\nHost: other"}}}}).error(),
              "Invalid update request headers");
}

// The feed is not covered by the package signature: whoever serves it must not be able to stop the
// program with an answer nested too deep to walk, however the rest of it looks.
TEST_F(UpdaterTest, TooDeeplyNestedAnswersAreRefusedAndTheNextCheckWorks) {
    FeedServer server(s_dir, "server");
    port = server.port();
    auto plugin = make_plugin(port);
    // Builds JSON text with `depth` arrays around one string: nested(2) is [["x"]].
    auto nested = [](std::size_t depth) {
        return std::string(depth, '[') + "\"x\"" + std::string(depth, ']');
    };
    struct Case {
        const char* name;
        std::string notes;
        std::string error;  // empty: the update is offered with these notes
    };
    // The release object itself counts as one level. 256 arrays in its notes make 257 and are
    // refused, while 255 make exactly 256 and pass.
    const Case cases[] = {
        {"a hundred thousand deep", nested(100000),
         "The update feed's answer is not a release: nested deeper than 256 levels"},
        {"one level too deep", nested(256),
         "The update feed's answer is not a release: nested deeper than 256 levels"},
        {"just under the limit", nested(255), ""},
        {"plain notes again", "\"Faster\"", ""},
    };
    // All rounds use one plug-in, so the accepted cases at the end also show that the refusals
    // before them left it working.
    for (const auto& c : cases) {
        serve_release("2.25.0", signer.signature(package));
        std::string text = read_file(s_dir / "release.json");
        // Swaps the 8 characters of "Faster", quotes included, in the finished text. This way the
        // test never has to hold or write out a deeply nested Json value itself.
        text.replace(text.find("\"Faster\""), 8, c.notes);
        write_file(s_dir / "release.json", text);
        auto update = call(*plugin, "check", Json::object());
        if (!c.error.empty()) {
            ASSERT_FALSE(update) << c.name;
            EXPECT_EQ(update.error(), c.error) << c.name;
            continue;
        }
        ASSERT_TRUE(update) << c.name << ": " << update.error();
        EXPECT_EQ((*update)["version"], "2.25.0") << c.name;
        // The notes may be an array here, so their JSON text is compared. dump() adds no spaces
        // and therefore gives back the text that nested() built.
        EXPECT_EQ((*update)["body"].dump(), c.notes) << c.name;
        EXPECT_EQ((*update)["rawJson"]["notes"].dump(), c.notes) << c.name;
    }
}
