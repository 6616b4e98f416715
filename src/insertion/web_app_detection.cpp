/*
 * Works out which web application a browser window shows and fills in the context's URL, domain
 * and detected name. The URL's host is looked up in a fixed table first; failing that, the window
 * title is searched for known markers, then taken apart at its separators, and the browser's own
 * name is the last resort. The helpers share no changing state, only constant tables, but they
 * depend on lower-case input: the host is lowered when it is extracted, titles and segments just
 * before they are compared.
 */
#include "insertion/web_app_detection.h"

#include <curl/curl.h>

#include <array>
#include <memory>
#include <vector>

#include "framework/log.h"
#include "insertion/context_text.h"

namespace voxlane::insertion {

namespace {

using namespace std::string_view_literals;

// These name the first column of the table: found anywhere in the host, or equal to the whole
// host.
constexpr bool k_sub = true;
constexpr bool k_exact = false;

// The first matching row wins, so narrow domains must stand above wide ones.
// "console.aws.amazon.com" comes before "amazon.", otherwise the AWS console would be named
// Amazon. "x.com" has to be exact, since as a substring it would also match "netflix.com". The
// array size must be raised along with the rows, or the table no longer compiles.
constexpr std::array<WebAppPattern, 99> k_patterns = {{
    // email
    {k_sub, "mail.google.com", "Gmail", "email"},
    {k_exact, "gmail.com", "Gmail", "email"},
    {k_sub, "outlook.live.com", "Outlook", "email"},
    {k_sub, "outlook.office.com", "Outlook", "email"},
    {k_sub, "outlook.office365.com", "Outlook", "email"},
    {k_sub, "mail.yahoo.com", "Yahoo Mail", "email"},
    {k_sub, "mail.proton.me", "Proton Mail", "email"},
    {k_sub, "mail.protonmail.com", "Proton Mail", "email"},
    {k_sub, "mail.superhuman.com", "Superhuman", "email"},
    {k_sub, "fastmail.com", "Fastmail", "email"},
    // chat
    {k_sub, "app.slack.com", "Slack", "chat"},
    {k_sub, "discord.com", "Discord", "chat"},
    {k_sub, "teams.microsoft.com", "Microsoft Teams", "chat"},
    {k_sub, "web.whatsapp.com", "WhatsApp", "chat"},
    {k_sub, "messenger.com", "Messenger", "chat"},
    {k_sub, "web.telegram.org", "Telegram", "chat"},
    {k_sub, "messages.google.com", "Google Messages", "chat"},
    {k_sub, "chat.google.com", "Google Chat", "chat"},
    // productivity
    {k_sub, "notion.so", "Notion", "productivity"},
    {k_sub, "notion.site", "Notion", "productivity"},
    {k_sub, "linear.app", "Linear", "productivity"},
    {k_sub, "app.asana.com", "Asana", "productivity"},
    {k_sub, "trello.com", "Trello", "productivity"},
    {k_sub, "monday.com", "Monday", "productivity"},
    {k_sub, "app.clickup.com", "ClickUp", "productivity"},
    {k_sub, "airtable.com", "Airtable", "productivity"},
    {k_sub, "coda.io", "Coda", "productivity"},
    {k_sub, "docs.google.com", "Google Docs", "productivity"},
    {k_sub, "sheets.google.com", "Google Sheets", "productivity"},
    {k_sub, "slides.google.com", "Google Slides", "productivity"},
    {k_sub, "calendar.google.com", "Google Calendar", "productivity"},
    {k_sub, "drive.google.com", "Google Drive", "productivity"},
    // video
    {k_sub, "meet.google.com", "Google Meet", "video"},
    // development
    {k_exact, "github.com", "GitHub", "development"},
    {k_sub, "github.com", "GitHub", "development"},
    {k_sub, "gitlab.com", "GitLab", "development"},
    {k_sub, "bitbucket.org", "Bitbucket", "development"},
    {k_sub, "vercel.com", "Vercel", "development"},
    {k_sub, "app.netlify.com", "Netlify", "development"},
    {k_sub, "console.aws.amazon.com", "AWS Console", "development"},
    {k_sub, "console.cloud.google.com", "Google Cloud", "development"},
    {k_sub, "portal.azure.com", "Azure Portal", "development"},
    {k_sub, "stackoverflow.com", "Stack Overflow", "development"},
    {k_sub, "codepen.io", "CodePen", "development"},
    {k_sub, "codesandbox.io", "CodeSandbox", "development"},
    {k_sub, "replit.com", "Replit", "development"},
    {k_sub, "jsfiddle.net", "JSFiddle", "development"},
    // design
    {k_sub, "figma.com", "Figma", "design"},
    {k_sub, "canva.com", "Canva", "design"},
    {k_sub, "miro.com", "Miro", "design"},
    {k_sub, "excalidraw.com", "Excalidraw", "design"},
    {k_sub, "whimsical.com", "Whimsical", "design"},
    {k_sub, "dribbble.com", "Dribbble", "design"},
    {k_sub, "behance.net", "Behance", "design"},
    // social
    {k_exact, "x.com", "X", "social"},
    {k_exact, "twitter.com", "X", "social"},
    {k_sub, "linkedin.com", "LinkedIn", "social"},
    {k_sub, "reddit.com", "Reddit", "social"},
    {k_sub, "facebook.com", "Facebook", "social"},
    {k_sub, "instagram.com", "Instagram", "social"},
    {k_sub, "threads.net", "Threads", "social"},
    {k_sub, "bsky.app", "Bluesky", "social"},
    {k_sub, "mastodon", "Mastodon", "social"},
    // video; the main site's own host, so that the music front end below keeps its row
    {k_sub, "www.youtube.com", "YouTube", "video"},
    {k_sub, "youtu.be", "YouTube", "video"},
    {k_sub, "zoom.us", "Zoom", "video"},
    {k_sub, "twitch.tv", "Twitch", "video"},
    {k_sub, "loom.com", "Loom", "video"},
    {k_sub, "vimeo.com", "Vimeo", "video"},
    // writing
    {k_sub, "medium.com", "Medium", "writing"},
    {k_sub, "substack.com", "Substack", "writing"},
    {k_sub, "hashnode.com", "Hashnode", "writing"},
    {k_sub, "dev.to", "Dev.to", "writing"},
    {k_sub, "ghost.io", "Ghost", "writing"},
    {k_sub, "craft.do", "Craft", "writing"},
    {k_sub, "obsidian.md", "Obsidian", "writing"},
    // ai
    {k_sub, "chat.openai.com", "ChatGPT", "ai"},
    {k_sub, "chatgpt.com", "ChatGPT", "ai"},
    {k_sub, "claude.ai", "Claude", "ai"},
    {k_sub, "bard.google.com", "Gemini", "ai"},
    {k_sub, "gemini.google.com", "Gemini", "ai"},
    {k_sub, "perplexity.ai", "Perplexity", "ai"},
    {k_sub, "midjourney.com", "Midjourney", "ai"},
    {k_sub, "copilot.microsoft.com", "Copilot", "ai"},
    // music
    {k_sub, "open.spotify.com", "Spotify", "music"},
    {k_sub, "music.apple.com", "Apple Music", "music"},
    {k_sub, "soundcloud.com", "SoundCloud", "music"},
    {k_sub, "music.youtube.com", "YouTube Music", "music"},
    // shopping: every country's store
    {k_sub, "amazon.", "Amazon", "shopping"},
    // finance
    {k_sub, "dashboard.stripe.com", "Stripe", "finance"},
    {k_sub, "paypal.com", "PayPal", "finance"},
    // crm
    {k_sub, "salesforce.com", "Salesforce", "crm"},
    {k_sub, "app.hubspot.com", "HubSpot", "crm"},
    {k_sub, "zendesk.com", "Zendesk", "crm"},
    {k_sub, "app.intercom.com", "Intercom", "crm"},
    {k_sub, "freshdesk.com", "Freshdesk", "crm"},
    // documentation: any company's hosted instance
    {k_sub, "confluence.", "Confluence", "documentation"},
    {k_sub, "gitbook.io", "GitBook", "documentation"},
    {k_sub, "readme.io", "ReadMe", "documentation"},
}};

// Tried in this order; a title holding two markers gives the first.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> k_title_markers = {{
    {"Gmail", "Gmail"},
    {"Outlook", "Outlook"},
    {"Yahoo Mail", "Yahoo Mail"},
    {"Slack", "Slack |"},
    {"Discord", "Discord"},
    {"Microsoft Teams", "Microsoft Teams"},
    {"Notion", "Notion"},
    {"Linear", "Linear"},
    {"GitHub", "GitHub"},
    {"Figma", "Figma"},
}};

// Entries must be in lower case here and in the browser words below, because they are searched for
// in a lowered segment.
constexpr std::array k_generic_tab_titles = {
    "new tab"sv,   "loading"sv,    "untitled"sv,   "home"sv,          "start"sv,      "neuer tab"sv,
    "l\u00e4dt"sv, "ohne titel"sv, "startseite"sv, "nouvel onglet"sv, "chargement"sv, "nueva pesta\u00f1a"sv,
    "cargando"sv,  "nova guia"sv,  "carregando"sv};

constexpr std::array k_browser_words = {
    "chrome"sv, "google chrome"sv, "firefox"sv, "safari"sv, "edge"sv,     "microsoft edge"sv,
    "brave"sv,  "opera"sv,         "vivaldi"sv, "arc"sv,    "chromium"sv, "mozilla firefox"sv};

// The blanks on both sides keep hyphenated words such as "sign-in" whole. The order matters: a
// title is split by the first separator, and the next is tried only if no part was accepted.
constexpr std::array k_title_separators = {" | "sv,      " - "sv,      " \u2013 "sv,
                                           " \u2014 "sv, " \u00b7 "sv, " : "sv};

bool contains_any(std::string_view lowered, std::span<const std::string_view> words) {
    for (auto word : words)
        if (lowered.find(word) != std::string_view::npos) return true;
    return false;
}

// Returns at least one part, the whole text when the separator does not occur, and keeps empty
// parts. The parts are views into `text` and must not outlive it. The separator must not be empty,
// or the search would never move forward.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    for (std::size_t from = 0;;) {
        const auto at = text.find(separator, from);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(from));
            return parts;
        }
        parts.push_back(text.substr(from, at - from));
        from = at + separator.size();
    }
}

// "(3) " and "[12] " in front of a title: an opening bracket whose first closing one encloses
// only ASCII digits (or nothing).
bool strip_counter(std::string_view& text, char open, char close) {
    if (text.empty() || text.front() != open) return false;
    const auto end = text.find(close);
    if (end == std::string_view::npos) return false;
    for (std::size_t i = 1; i < end; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    // Only the brackets and digits go: "(3) Inbox" becomes " Inbox", and the caller trims the
    // blank. When the function returns false, `text` is unchanged.
    text.remove_prefix(end + 1);
    return true;
}

}  // namespace

// The span points at a constant table that lives as long as the program, so callers may keep it.
std::span<const WebAppPattern> web_app_patterns() { return k_patterns; }

std::optional<std::string> url_host(std::string_view url) {
    // The URL API takes a C string: an address with a NUL in it is not one.
    if (url.find('\0') != std::string_view::npos) return std::nullopt;
    // The handle is freed by the unique_ptr on every return below.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed) return std::nullopt;
    const std::string text(url);
    // The flag accepts schemes that libcurl itself cannot transfer, such as a browser's internal
    // pages; only parsing is wanted here. An address without a scheme is still refused.
    if (curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    char* host = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || host == nullptr)
        return std::nullopt;
    // libcurl allocates the host, so it is copied and then released with curl_free.
    std::string out = host;
    curl_free(host);
    if (out.empty()) return std::nullopt;
    return lower_case(out);
}

// `host` must already be in lower case, since only the table's side is lowered here.
std::optional<std::string> lookup_web_app(std::string_view host) {
    for (const auto& row : k_patterns) {
        const std::string domain = lower_case(row.domain);
        const bool match =
            row.match_subdomains ? host.find(domain) != std::string_view::npos : host == domain;
        if (match) return std::string(row.app_name);
    }
    return std::nullopt;
}

std::optional<std::string> detect_web_app_from_title(std::string_view title) {
    const std::string lowered = lower_case(title);
    for (auto [app, marker] : k_title_markers)
        if (lowered.find(lower_case(marker)) != std::string::npos) return std::string(app);
    // Catches mail services without a marker of their own: "Inbox - Fastmail" holds both words and
    // gives "Email".
    if (lowered.find("inbox") != std::string::npos && lowered.find("mail") != std::string::npos)
        return std::string("Email");
    return std::nullopt;
}

// The limits count bytes, not characters, so a title in a non-Latin script reaches 50 sooner.
bool is_plausible_title_segment(std::string_view segment) {
    if (segment.size() < 2 || segment.size() > 50) return false;
    const std::string lowered = lower_case(segment);
    if (contains_any(lowered, k_generic_tab_titles)) return false;
    if (contains_any(lowered, k_browser_words)) return false;
    return has_alphabetic(segment);
}

// A plausible segment of at most three words. "Google Cloud Console" has three and passes; "How to
// bake bread" has four and is taken for a page title.
bool is_likely_app_name(std::string_view segment) {
    const std::string_view trimmed = trim(segment);
    if (!is_plausible_title_segment(trimmed)) return false;
    std::size_t words = 0;
    bool in_word = false;
    for (std::size_t pos = 0; pos < trimmed.size();) {
        const std::string_view rest = trimmed.substr(pos);
        // Trimming the rest shows whether `pos` stands on whitespace, and the difference in size
        // skips the whole run at once. In "My App" the count rises at 'M', the blank clears
        // `in_word`, and it rises again at 'A', giving two.
        const std::string_view after_space = trim_start(rest);
        if (after_space.size() != rest.size()) {
            in_word = false;
            pos += rest.size() - after_space.size();
            continue;
        }
        if (!in_word) ++words;
        in_word = true;
        ++pos;
    }
    return words < 4;
}

// Looks for the application's name among the parts of a title, after removing counters in front.
// None when neither a part nor the whole title is acceptable.
std::optional<std::string> parse_title_app_name(std::string_view title) {
    std::string_view text = trim(title);
    // Each round removes at most one counter, so "(3) [12] Inbox" takes two rounds and a third
    // that finds nothing shorter and ends the loop.
    for (bool changed = true; changed;) {
        const std::string_view before = text;
        text = trim_start(text);
        if (!strip_counter(text, '(', ')')) strip_counter(text, '[', ']');
        changed = text.size() != before.size();
    }
    if (text.empty()) return std::nullopt;
    for (auto separator : k_title_separators) {
        auto parts = split(text, separator);
        if (parts.size() < 2) continue;
        for (auto& part : parts) part = trim(part);
        // The last part is tried first, then the one before it, then the first. "Budget - Acme
        // Wiki - Google Chrome" ends in a browser word, which is rejected, so the result is "Acme
        // Wiki".
        if (is_likely_app_name(parts.back())) return std::string(parts.back());
        // With only two parts the one before the last is the first, which is tried below anyway.
        if (parts.size() > 2 && is_likely_app_name(parts[parts.size() - 2]))
            return std::string(parts[parts.size() - 2]);
        if (is_likely_app_name(parts.front())) return std::string(parts.front());
    }
    text = trim(text);
    // The whole title has to pass only the plausibility test here, so it may have more than three
    // words.
    if (is_plausible_title_segment(text)) return std::string(text);
    return std::nullopt;
}

// Returns the context of an application that is not a browser unchanged. Otherwise each source of
// a name is asked only if the ones before it gave none.
AppContext complete_web_app_context(AppContext context, const std::optional<std::string>& captured_url) {
    if (!context.is_browser) return context;
    auto log = log::module("app_context");
    // A URL already in the context takes precedence over the captured one.
    if (!context.url && captured_url) context.url = captured_url;
    std::optional<std::string> host;
    if (!context.url) {
        log->debug("No URL available for domain extraction (favicon will not be fetched)");
    } else {
        host = url_host(*context.url);
        // Set even when no host was found, so a domain from earlier cannot stay beside a URL it
        // does not belong to.
        context.domain = host;
        log->info("Extracted domain for favicon: {} from URL: {}", debug_form(context.domain), *context.url);
    }
    std::optional<std::string> name;
    if (host) name = lookup_web_app(*host);
    if (!name && context.window_title) name = detect_web_app_from_title(*context.window_title);
    if (!name && context.window_title) name = parse_title_app_name(*context.window_title);
    // If `app_name` is used, the detected name is that of the browser, not of a site.
    if (!name) name = context.app_name;
    context.detected_app_name = std::move(name);
    return context;
}

}  // namespace voxlane::insertion
