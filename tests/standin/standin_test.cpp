// The C++ wrapper of the stand-in: start, scenario, token, log, as the program's tests use it.
#include "standin/standin.h"

#include <gtest/gtest.h>

namespace {

std::string get(const std::string& url, const std::string& bearer, const std::string& ca_file = "") {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    curl_slist* headers = curl_slist_append(nullptr, ("Authorization: Bearer " + bearer).c_str());
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
    if (!ca_file.empty()) curl_easy_setopt(curl.get(), CURLOPT_CAINFO, ca_file.c_str());
    curl_easy_setopt(
        curl.get(), CURLOPT_WRITEFUNCTION, +[](char*, std::size_t s, std::size_t n, void*) { return s * n; });
    curl_easy_perform(curl.get());
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    return std::to_string(status);
}

TEST(StandinWrapper, StartsSetsAScenarioMintsTokensAndReadsTheLog) {
    voxlane::testing::Standin standin;
    ASSERT_TRUE(standin.url().starts_with("http://127.0.0.1:"));
    standin.set_scenario(R"({"transcribe":{"default":{"text":"hi"}}})");
    EXPECT_THROW(standin.set_scenario("not json"), std::runtime_error);

    const std::string token = standin.token("user-7");
    EXPECT_EQ(std::count(token.begin(), token.end(), '.'), 2);
    EXPECT_EQ(get(standin.url() + "/nowhere?x=1", token), "404");

    auto log = standin.wait_for_log([](const nlohmann::json& e) { return e["kind"] == "response"; });
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["path"], "/nowhere");
    EXPECT_EQ(log[0]["query"], "x=1");
    EXPECT_EQ(log[0]["authScheme"], "Bearer");
    EXPECT_EQ(log[0]["authTokenSha256"], voxlane::testing::token_digest(token));
    EXPECT_EQ(log[1]["status"], 404);

    standin.reset();
    EXPECT_TRUE(standin.log().empty());
}

TEST(StandinWrapper, ServesHttpsWithATestCertificate) {
    char tmpl[] = "/tmp/voxlane-standin-certs-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path dir = tmpl;
    voxlane::testing::make_test_certs(dir);
    {
        voxlane::testing::Standin standin({"--tls", "--cert", (dir / "localhost.pem").string()});
        ASSERT_TRUE(standin.url().starts_with("https://127.0.0.1:"));
        const std::string favicon = standin.url() + "/s2/favicons?domain=example.com&sz=64";
        EXPECT_EQ(get(favicon, standin.token("u"), (dir / "ca.pem").string()), "200");
        EXPECT_EQ(get(favicon, "t", (dir / "untrusted-ca.pem").string()), "0");  // refused: no answer
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
