// Which web application a browser shows: the title markers and parser, and the address road through
// the captured page address.
#include "insertion/web_app_detection.h"

#include <gtest/gtest.h>

#include "capture_fixture.h"

namespace voxlane::insertion {
namespace {

TEST(WebAppDetection, TitleMarkersComeBeforeParsing) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"Inbox (12) - Gmail - Google Chrome", "Gmail"},
        {"Pull request #4 \u00b7 acme/site \u00b7 GitHub", "GitHub"},
        {"#general - Acme - Slack | Firefox", "Slack"},
        {"general - Slack", std::nullopt},  // "Slack |" is the marker
        {"INBOX - your mail", "Email"},
        {"Inbox - Firefox", std::nullopt},
        {"Weekly Planning - Google Chrome", std::nullopt},
    };
    for (const auto& [title, app] : cases) EXPECT_EQ(detect_web_app_from_title(title), app) << title;
}

TEST(WebAppDetection, TitleParserPicksTheSegmentThatLooksLikeAnApp) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"Weekly Planning - Google Chrome", "Weekly Planning"},
        {"(3) Release Notes | Acme Portal", "Acme Portal"},
        {"[12] (4) Tasks", "Tasks"},
        {"(beta) Tool", "(beta) Tool"},
        {"general - Slack", "Slack"},
        // More than two parts: the second-to-last part comes before the first.
        {"Doc 7 - Board - Mozilla Firefox", "Board"},
        // Four words are no name from a split; the whole title then holds a browser word.
        {"Quarterly Budget Review Meeting - Google Chrome", std::nullopt},
        // Without separators a plausible title is taken whatever its word count.
        {"Quarterly Budget Review Meeting Notes", "Quarterly Budget Review Meeting Notes"},
        // A part that merely contains a browser word or a generic title is rejected.
        {"Knowledge Base - Archive", std::nullopt},
        {"Homebrew | Operations", std::nullopt},
        {"[1] New Tab", std::nullopt},
        {"Loading...", std::nullopt},
        {"Neuer Tab", std::nullopt},
        {"x", std::nullopt},
        {std::string(51, 'a'), std::nullopt},
        {"() ", std::nullopt},
        {"Report : Acme", "Acme"},
        {"Report: Acme Tracker", "Report: Acme Tracker"},
        {"2024 - 12", std::nullopt},
        {"\u041f\u043e\u0447\u0442\u0430 \u2014 \u042f\u043d\u0434\u0435\u043a\u0441",
         "\u042f\u043d\u0434\u0435\u043a\u0441"},
    };
    for (const auto& [title, app] : cases) EXPECT_EQ(parse_title_app_name(title), app) << title;
}

class AddressRoad : public CaptureFixture {
  protected:
    // The detected name of a browser window after a capture, with `url` as the captured address.
    AppContext read_back(const std::optional<std::string>& url,
                         const std::string& title = "Acme Intranet - Chromium") {
        show(11, "chromium", title);
        EXPECT_TRUE(capture_full_context(app));
        set_captured_url(url);
        auto context = get_captured_context();
        EXPECT_TRUE(context);
        return context.value_or(AppContext{});
    }
};

TEST_F(AddressRoad, ExactRowsSubdomainRowsAndPatterns) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"https://gmail.com/", "Gmail"},
        {"https://www.gmail.com/inbox", std::nullopt},  // the exact row only, and no other row
        {"https://mail.google.com/mail/u/0/", "Gmail"},
        {"https://github.com/acme", "GitHub"},
        {"https://gist.github.com/acme/1", "GitHub"},  // the next row allows subdomains
        {"https://www.amazon.de/dp/1", "Amazon"},
        {"https://www.amazon.co.jp/", "Amazon"},
        {"https://console.aws.amazon.com/ec2", "AWS Console"},
        {"https://x.com/home", "X"},
        {"https://max.com/", std::nullopt},
        {"https://social.mastodon.example/@me", "Mastodon"},
        {"https://acme.confluence.example.com/wiki", "Confluence"},
        {"https://music.youtube.com/watch?v=1", "YouTube Music"},
        {"HTTPS://Docs.Google.COM/document/d/1", "Google Docs"},
    };
    for (const auto& [url, app_name] : cases) {
        const AppContext context = read_back(url);
        EXPECT_EQ(context.url, url);
        // No row: the title parser has its say.
        EXPECT_EQ(context.detected_app_name, app_name.value_or("Acme Intranet")) << url;
        EXPECT_EQ(context.domain, url_host(url)) << url;
    }
    EXPECT_EQ(url_host("HTTPS://Docs.Google.COM/x"), "docs.google.com");
}

TEST_F(AddressRoad, UnusableAddressesLeaveTheTitle) {
    for (const std::string url : {"not a url", "mail.google.com/inbox", "file:///home/me/notes.txt"}) {
        const AppContext context = read_back(url, "Inbox (3) - Gmail - Chromium");
        EXPECT_EQ(context.domain, std::nullopt) << url;
        EXPECT_EQ(context.detected_app_name, "Gmail") << url;
    }
}

TEST_F(AddressRoad, ReadingWorksOnACopy) {
    // Without an address the title decides, and a generic title falls back to the browser's name.
    AppContext context = read_back(std::nullopt, "[1] New Tab - Chromium");
    EXPECT_EQ(context.detected_app_name, "chromium");
    EXPECT_EQ(context.domain, std::nullopt);
    EXPECT_TRUE(logged("No URL available for domain extraction (favicon will not be fetched)"));

    set_captured_url("https://linear.app/acme");
    EXPECT_EQ(get_captured_context()->detected_app_name, "Linear");
    set_captured_url(std::nullopt);
    EXPECT_EQ(get_captured_context()->detected_app_name, "chromium");
    EXPECT_EQ(get_captured_context()->url, std::nullopt);

    // A new capture forgets the address.
    set_captured_url("https://linear.app/acme");
    ASSERT_TRUE(capture_full_context(app));
    EXPECT_EQ(get_captured_context()->url, std::nullopt);

    // Other applications come back exactly as captured.
    show(12, "thunderbird", "Inbox - Gmail");
    const auto captured = capture_full_context(app);
    set_captured_url("https://linear.app/acme");
    EXPECT_EQ(get_captured_context(), captured);
    EXPECT_EQ(get_captured_context()->detected_app_name, "thunderbird");
}

}  // namespace
}  // namespace voxlane::insertion
