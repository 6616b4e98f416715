// One upload against the stand-in, its errors, and the first road's three attempts.
#include "audio/audio_upload.h"

#include <gtest/gtest.h>

#include "audio/audio_persistence.h"
#include "upload_fixture.h"

namespace voxlane::audio {
namespace {

namespace fs = std::filesystem;
using testing::UploadTest;
using testing::wait_until;

// Unknown fields are ignored and expires_at may be absent or null with the same result. Any other
// missing field or wrong type fails with a message that names the field.
TEST(UploadResponse, IsReadStrictly) {
    // A fragment without braces and without privacy_mode, so that each case can close the object
    // with its own ending.
    const std::string good = R"("id":"u","file_path":"audio/a.wav","file_size_bytes":44)";
    // 9223372036854775807 is the largest signed 64-bit value and is accepted; one more is refused
    // instead of wrapping round, and 44.5 is refused instead of being rounded.
    const std::pair<std::string, std::expected<AudioUploadResponse, std::string>> cases[] = {
        {"{" + good + R"(,"expires_at":"2027-01-01T00:00:00Z","privacy_mode":true,"extra":[1]})",
         AudioUploadResponse{"u", "audio/a.wav", 44, "2027-01-01T00:00:00Z", true}},
        {"{" + good + R"(,"expires_at":null,"privacy_mode":false})",
         AudioUploadResponse{"u", "audio/a.wav", 44, {}, false}},
        {"{" + good + R"(,"privacy_mode":false})", AudioUploadResponse{"u", "audio/a.wav", 44, {}, false}},
        {R"({"id":"u","file_path":"p","file_size_bytes":9223372036854775807,"privacy_mode":false})",
         AudioUploadResponse{"u", "p", 9223372036854775807, {}, false}},
        {"{" + good + "}", std::unexpected("missing field `privacy_mode`")},
        {R"({"file_path":"p","file_size_bytes":1,"privacy_mode":false})",
         std::unexpected("missing field `id`")},
        {R"({"id":"u","file_path":"p","file_size_bytes":9223372036854775808,"privacy_mode":false})",
         std::unexpected("field `file_size_bytes` is not an integer within 64 bits")},
        {R"({"id":"u","file_path":"p","file_size_bytes":44.5,"privacy_mode":false})",
         std::unexpected("field `file_size_bytes` is not an integer within 64 bits")},
        {R"({"id":"u","file_path":7,"file_size_bytes":1,"privacy_mode":false})",
         std::unexpected("field `file_path` is not a string")},
        {"{" + good + R"(,"expires_at":5,"privacy_mode":false})",
         std::unexpected("field `expires_at` is not a string or null")},
        {"{" + good + R"(,"privacy_mode":"true"})", std::unexpected("field `privacy_mode` is not a bool")},
        {"[]", std::unexpected("the reply is not a JSON object")},
        {"oops", std::unexpected("syntax error at byte 1")},
    };
    for (const auto& [body, expected] : cases) EXPECT_EQ(parse_upload_response(body), expected) << body;
}

// Slots are kept per id, so holding slot-a does not block slot-b. The claims belong to no
// application object, which is why the test gives both back before it ends.
TEST(UploadSlots, AClaimHoldsUntilReleased) {
    EXPECT_TRUE(claim_upload_slot("slot-a"));
    EXPECT_FALSE(claim_upload_slot("slot-a"));
    EXPECT_TRUE(claim_upload_slot("slot-b"));
    release_upload_slot("slot-a");
    EXPECT_TRUE(claim_upload_slot("slot-a"));
    release_upload_slot("slot-a");
    release_upload_slot("slot-b");
}

class Upload : public UploadTest {
  protected:
    // Calls the upload directly, without a local copy, a slot or the repeated attempts, so a test
    // sees the outcome of exactly one request.
    std::expected<AudioUploadResponse, std::string> send(const std::string& id = "rec-1") {
        return upload_audio(
            *settings,
            {.user_id = "user-1", .transcription_id = id, .duration_ms = 1000, .retention_days = 14},
            pcm_of(320));
    }
};

// An error's opening words tell the stage that failed: no complete exchange (upload request
// failed), a reply with an error status (upload failed), or a good status with an unusable body
// (failed to parse upload response).
TEST_F(Upload, ReportsRepliesAndTransportFailuresInTheirOwnWords) {
    struct Case {
        std::string behaviour;
        std::string error;  // empty: success; a trailing "*" matches a prefix
    };
    // The body is quoted as received, so a JSON one appears as its raw text, and a status without
    // a known name gets a placeholder. The star is used where the wording after the prefix comes
    // from a lower layer.
    const Case cases[] = {
        {R"({"status":201})", ""},
        {R"({"status":500,"body":"oops"})", "upload failed: HTTP 500 Internal Server Error — oops"},
        {R"({"status":503,"body":{"detail":"busy"}})",
         R"(upload failed: HTTP 503 Service Unavailable — {"detail":"busy"})"},
        {R"({"status":599,"body":"x"})", "upload failed: HTTP 599 <unknown status code> — x"},
        {R"({"status":200,"body":{"id":"u","file_path":"p","file_size_bytes":1}})",
         "failed to parse upload response: missing field `privacy_mode`"},
        {R"({"status":200,"body":"not json"})", "failed to parse upload response: *"},
        {R"({"close":"reset"})", "upload request failed: *"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // The behaviour is set as the default, so it applies to any upload until the next case
        // replaces it.
        standin.set_scenario(R"({"upload":{"default":)" + c.behaviour + "}}");
        auto reply = send();
        if (c.error.empty()) {
            ASSERT_TRUE(reply.has_value()) << reply.error();
            EXPECT_EQ(reply->file_path, "audio/user-1/rec-1.wav");
            // 320 bytes of samples plus the 44-byte WAV header.
            EXPECT_EQ(reply->file_size_bytes, 364);
            EXPECT_TRUE(reply->expires_at.has_value());
        } else if (c.error.ends_with("*")) {
            ASSERT_FALSE(reply.has_value());
            // The star is only a marker in the table and is cut off before the comparison.
            EXPECT_TRUE(reply.error().starts_with(c.error.substr(0, c.error.size() - 1))) << reply.error();
        } else {
            EXPECT_EQ(reply, std::unexpected(c.error));
        }
    }
}

TEST_F(Upload, SendsNothingWithoutATokenOrToAPlainRemoteAddress) {
    const std::string port = standin.url().substr(standin.url().rfind(':'));
    // The third address begins like a loopback one but is a name in another domain, so the host
    // has to be judged as a whole and not by its prefix. The last is loopback with a scheme that
    // is refused for itself.
    const std::pair<std::string, std::string> refused[] = {
        {"http://example.com", "upload request failed: plain http is allowed only for loopback addresses"},
        {"http://10.0.0.1" + port,
         "upload request failed: plain http is allowed only for loopback addresses"},
        {"http://127.0.0.1.example.com" + port,
         "upload request failed: plain http is allowed only for loopback addresses"},
        {"ftp://127.0.0.1" + port, "upload request failed: unsupported URL scheme \"ftp\""},
    };
    for (const auto& [url, error] : refused) {
        base_url = url;
        EXPECT_EQ(send(), std::unexpected(error)) << url;
    }
    // The good address comes back first, which leaves the missing token as the only reason for the
    // refusal.
    base_url = standin.url();
    sign_out();
    EXPECT_EQ(send(), std::unexpected(std::string("no auth token available")));
    // The count covers the refused addresses as well as the send without a token.
    EXPECT_EQ(uploads(), 0u);
}

TEST_F(Upload, PutsTheTokenOnlyIntoTheHeader) {
    base_url = standin.url() + "/";  // read unchanged: the service sees a double slash
    auto reply = send();
    ASSERT_FALSE(reply.has_value());
    EXPECT_TRUE(reply.error().starts_with("upload failed: HTTP 404 Not Found — ")) << reply.error();
    base_url = standin.url();
    ASSERT_TRUE(send().has_value());
    std::vector<nlohmann::json> requests;
    // The default for a missing kind lets entries without that field be passed over instead of
    // throwing.
    for (auto& e : standin.log())
        if (e.value("kind", "") == "request") requests.push_back(e);
    // Both sends reached the service, the one answered with 404 too, and the indexes below rely on
    // that.
    ASSERT_EQ(requests.size(), 2u);
    // The stand-in reads "//storage/audio" as a network-path reference: host "storage", path "/audio".
    EXPECT_EQ(requests[0]["path"], "/audio");
    EXPECT_EQ(requests[1]["path"], "/storage/audio");
    EXPECT_EQ(requests[1]["authScheme"], "Bearer");
    EXPECT_EQ(requests[1]["authTokenSha256"], voxlane::testing::token_digest(*token));
    // Goes through every record whatever its level, for the failed send and the successful one
    // alike.
    for (const auto& r : logs.records()) EXPECT_EQ(r.message.find(*token), std::string::npos) << r.message;
}

class FirstUpload : public UploadTest {};

// Follows a recording from persist_audio_locally through the repeated attempts: once with success
// on the last one, once with none, and then looks at what the row is left with.
TEST_F(FirstUpload, TriesThreeTimesWithGrowingWaits) {
    struct Case {
        std::string scenario;
        std::size_t attempts;
        std::string path;  // the row's path afterwards
    };
    // The first scenario lists only two failures, so the third attempt gets the service's normal
    // reply. The second fails by default, and the attempts must stop at three.
    const Case cases[] = {
        {R"({"upload":{"attempts":[{"status":500,"body":"oops"},{"status":500,"body":"oops"}]}})", 3,
         "audio/user-1/road-0.wav"},
        {R"({"upload":{"default":{"status":500,"body":"oops"}}})", 3, "local://"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        // Clears what the service recorded for the previous case; the request count and the
        // indexes below are meant for this case alone.
        standin.reset();
        standin.set_scenario(c.scenario);
        logs.clear();
        const std::string id = "road-" + std::to_string(n++);
        // The row is there before the upload starts, so a success has something to update.
        add_row(id, 0);
        (void)persist_audio_locally(*app, id, "user-1", pcm_of(32000), 16000, 1000);
        const bool succeeds = c.path != "local://";
        // The closing log line marks the end of the attempts, so waiting for it makes the request
        // count final. The last error is quoted inside Some(...) as part of the expected text.
        const std::string end =
            succeeds
                ? "[AudioPersistence] Uploaded " + id + " on attempt 3 (32044 bytes)"
                : "[AudioPersistence] All 3 upload attempts failed for " + id +
                      " — leaving local copy for retry queue. Last error: Some(\"upload failed: HTTP 500 "
                      "Internal Server Error — oops\")";
        ASSERT_TRUE(wait_until([&] { return !logs.with_message(end).empty(); }));
        ASSERT_TRUE(wait_until([&] { return claim_upload_slot(id); }));  // the task has ended
        release_upload_slot(id);

        const auto requests = entries("request");
        ASSERT_EQ(requests.size(), c.attempts);
        // The waits are at least 500 ms and then 1000 ms, measured between requests in the
        // service's log. Only lower bounds are checked, so a slow machine does not fail the test.
        EXPECT_GE(requests[1]["ms"].get<double>() - requests[0]["ms"].get<double>(), 500);
        EXPECT_GE(requests[2]["ms"].get<double>() - requests[1]["ms"].get<double>(), 1000);
        // Each failed attempt logs one line. A success on the third leaves two of them, a complete
        // failure three.
        for (int attempt = 1; attempt <= (succeeds ? 2 : 3); ++attempt)
            EXPECT_EQ(
                logs.with_message(fmt::format("[AudioPersistence] Upload attempt {}/3 failed for {}: upload "
                                              "failed: HTTP 500 Internal Server Error — oops",
                                              attempt, id))
                    .size(),
                1u);
        const std::string path = scalar("SELECT audio_file_path FROM transcriptions WHERE id = '" + id + "'");
        if (succeeds) {
            EXPECT_EQ(path, c.path);
            // The row now carries the size of the uploaded WAV, 32000 + 44, and not that of the
            // raw samples.
            EXPECT_EQ(scalar("SELECT audio_size_bytes FROM transcriptions WHERE id = '" + id + "'"), "32044");
            EXPECT_NE(scalar("SELECT audio_expires_at FROM transcriptions WHERE id = '" + id + "'"), "NULL");
            EXPECT_TRUE(fs::exists(audio_dir() / (id + ".pcm")));  // the local copy stays
        } else {
            // The row keeps its local path after the last failure, which is what lets the retry
            // queue find it later.
            EXPECT_TRUE(path.starts_with("local://")) << path;
        }
    }
}

}  // namespace
}  // namespace voxlane::audio
