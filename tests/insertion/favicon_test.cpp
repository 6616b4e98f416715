// The favicon cache against the stand-in's favicon route on 127.0.0.1.
#include "insertion/favicon.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "fakes/log_capture.h"
#include "standin/standin.h"

namespace voxlane::insertion {
namespace {

namespace fs = std::filesystem;

// Gives every test its own directory, a local icon service and an app that points to it. Tests
// that pass a cache directory and a URL use `cache`; those that go through the app use the data
// directory set in the environment.
class Favicon : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name together keep tests apart, both within one run and between runs
        // at the same time.
        m_dir = fs::temp_directory_path() / ("voxlane-favicon-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        ::setenv("XDG_DATA_HOME", (m_dir / "data").c_str(), 1);
        cache = m_dir / "cache";
        fs::create_directories(cache);
        app.states().manage(std::make_shared<FaviconSettings>(FaviconSettings{standin.url()}));
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path data_dir() const { return m_dir / "data"; }

    // Polls every 20 ms for up to 20 seconds. The condition is tested before the deadline, so one
    // that already holds returns at once.
    template <class Pred>
    static bool wait_until(Pred pred) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Requests the stand-in saw for this domain.
    std::size_t requests_for(const std::string& domain) {
        std::size_t n = 0;
        // The defaults given to value() let log entries without these keys be passed over instead
        // of throwing. The query is compared as a whole, so a request for the same domain at
        // another size would not count.
        for (const auto& e : standin.log())
            if (e.value("kind", "") == "request" && e.value("path", "") == "/s2/favicons" &&
                e.value("query", "") == "domain=" + domain + "&sz=64")
                ++n;
        return n;
    }

    test::LogCapture logs;
    testing::Standin standin;
    framework::App app;
    fs::path cache;

  private:
    fs::path m_dir;
};

// Characters that separate paths or are reserved in file names become "_", one for one, while
// letters outside ASCII stay. ".." may stay too, because the suffix turns it into the ordinary
// name "...png".
TEST(FaviconFileName, SanitisesTheDomain) {
    const std::pair<std::string, std::string> cases[] = {
        {"example.com", "example.com"},
        {"example.com:8080", "example.com_8080"},
        {"a/b\\c?d*e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
        {"..", ".."},
        {"\u00fcber.de", "\u00fcber.de"},
    };
    for (const auto& [domain, name] : cases) {
        EXPECT_EQ(favicon_file_name(domain), name);
        EXPECT_EQ(favicon_file_path("/cache", domain), fs::path("/cache") / (name + ".png")) << domain;
    }
    // The length 9 is given because the constructor would otherwise stop at the zero byte and pass
    // the valid name "evil". A name with a zero byte has no path, and the lookup then finds no
    // icon.
    EXPECT_EQ(favicon_file_path("/cache", std::string("evil\0.com", 9)), std::nullopt);
    EXPECT_EQ(get_cached_favicon(std::string("evil\0.com", 9)), std::nullopt);
}

// Tests both sides of the size limit: 99 bytes are refused and leave no file, 100 bytes are
// written.
TEST_F(Favicon, WritesAnIconOfAtLeast100Bytes) {
    standin.set_scenario(
        R"({"favicon":{"domains":{"small.example":{"bytes":99},"ok.example":{"bytes":100}}}})");
    EXPECT_EQ(fetch_favicon("small.example", cache, standin.url()).error(),
              "Favicon too small (99 bytes), likely a placeholder");
    EXPECT_FALSE(fs::exists(cache / "small.example.png"));

    // The extra slash at the end of the base URL must not be doubled; the log record checked below
    // has a single one before "s2".
    auto written = fetch_favicon("ok.example", cache, standin.url() + "/");
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, (cache / "ok.example.png").string());
    EXPECT_EQ(fs::file_size(*written), 100u);
    EXPECT_EQ(get_cached_favicon_in(cache, "ok.example"), written.value());
    // Exactly one entry: the refused icon left nothing, and writing the good one left no temporary
    // file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(cache), fs::directory_iterator()), 1);
    EXPECT_FALSE(logs.with_message("Successfully cached favicon for ok.example at " + *written).empty());
    EXPECT_FALSE(logs.with_message("Fetching favicon for ok.example from " + standin.url() +
                                   "/s2/favicons?domain=ok.example&sz=64")
                     .empty());
}

TEST_F(Favicon, FailuresWriteNothing) {
    standin.set_scenario(R"({"favicon":{"domains":{
        "missing.example":{"status":404},
        "broken.example":{"status":503},
        "dropped.example":{"close":"reset"},
        "away.example":{"redirect":"http://example.org/icon.png"},
        "moved.example":{"redirect":"/s2/favicons?domain=ok.example&sz=64"}}}})");
    struct Case {
        std::string domain;
        std::string error_start;
    };
    // The errors are compared by their beginning, since a dropped connection ends in wording that
    // belongs to the HTTP library.
    const Case cases[] = {
        {"missing.example", "HTTP error: 404 Not Found for domain missing.example"},
        {"broken.example", "HTTP error: 503 Service Unavailable for domain broken.example"},
        {"dropped.example", "HTTP request failed: "},
        // Redirects are followed, but never to plain http off this machine.
        {"away.example", "HTTP request failed: refusing to fetch over plain http from example.org"},
    };
    for (const auto& c : cases) {
        auto fetched = fetch_favicon(c.domain, cache, standin.url());
        ASSERT_FALSE(fetched) << c.domain;
        EXPECT_TRUE(fetched.error().starts_with(c.error_start)) << fetched.error();
        EXPECT_FALSE(fs::exists(cache / (c.domain + ".png"))) << c.domain;
    }
    EXPECT_TRUE(fetch_favicon("moved.example", cache, standin.url()));

    // Nothing listens: the request fails. A plain-http service off this machine is never asked.
    EXPECT_TRUE(
        fetch_favicon("x.example", cache, "http://127.0.0.1:1").error().starts_with("HTTP request failed: "));
    EXPECT_EQ(fetch_favicon("x.example", cache, "http://example.org").error(),
              "HTTP request failed: refusing to fetch over plain http from example.org");
}

TEST_F(Favicon, TheServiceCertificateIsVerified) {
    // A certificate from the test CA, which the system store does not hold.
    testing::make_test_certs(cache.parent_path() / "certs");
    testing::Standin tls({"--tls", "--cert", (cache.parent_path() / "certs" / "localhost.pem").string()});
    auto fetched = fetch_favicon("ok.example", cache, tls.url());
    ASSERT_FALSE(fetched);
    // The refusal happens in the connection, so it is reported as a failed request and not as an
    // HTTP status.
    EXPECT_TRUE(fetched.error().starts_with("HTTP request failed: ")) << fetched.error();
    EXPECT_FALSE(fs::exists(cache / "ok.example.png"));
}

// Follows one domain from a first miss, through the background fetch, to a hit, and counts
// requests to show that the hit costs none.
TEST_F(Favicon, ACachedIconIsUsedWithoutAFetch) {
    AppContext context;
    context.domain = "cached.example";
    // Not cached yet: the context comes back without an icon and a fetch runs in the background.
    EXPECT_EQ(fetch_favicon_async(context, app).favicon_path, std::nullopt);
    // Where the app keeps its icons under XDG_DATA_HOME, not the fixture's `cache`.
    const fs::path icon = data_dir() / "com.voxlane.desktop" / "favicon_cache" / "cached.example.png";
    // The fetch thread's last word: after it, the thread touches nothing of the test's.
    ASSERT_TRUE(wait_until([&] {
        return !logs.with_message("Successfully cached favicon for cached.example at " + icon.string())
                    .empty();
    }));
    EXPECT_TRUE(fs::exists(icon));
    EXPECT_EQ(requests_for("cached.example"), 1u);

    auto completed = fetch_favicon_async(context, app);
    EXPECT_EQ(completed.favicon_path, icon.string());
    // The message is looked for straight after the call, so the cache has to be checked before
    // this returns and not in a thread it starts.
    spawn_favicon_fetch("cached.example", app);
    EXPECT_FALSE(logs.with_message("Favicon for cached.example already cached, skipping fetch").empty());
    EXPECT_EQ(requests_for("cached.example"), 1u);

    // No domain: nothing to look up.
    EXPECT_EQ(fetch_favicon_async(AppContext{}, app), AppContext{});
}

}  // namespace
}  // namespace voxlane::insertion
