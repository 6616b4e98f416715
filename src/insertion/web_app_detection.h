// Which web application a browser window shows: from the page address when one is known (a table of
// known web applications), else from the window title (markers, then a parser that picks the title
// segment that looks like an application name).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "insertion/app_context.h"

namespace voxlane::insertion {

struct WebAppPattern {
    bool match_subdomains;    // true: any host containing `domain`; false: a host equal to it
    std::string_view domain;  // compared with the lower-cased host
    std::string_view app_name;
    std::string_view category;
};

// The 99 known web applications, in lookup order.
[[nodiscard]] std::span<const WebAppPattern> web_app_patterns();

// The lower-cased host of an absolute URL; none when it does not parse or has no host.
[[nodiscard]] std::optional<std::string> url_host(std::string_view url);
// The application of the first matching row for a lower-cased host; none when no row matches.
[[nodiscard]] std::optional<std::string> lookup_web_app(std::string_view host);

// A title marker's application, or "Email" for a title holding both "inbox" and "mail"; else none.
[[nodiscard]] std::optional<std::string> detect_web_app_from_title(std::string_view title);
// The title segment that looks like an application name (counters stripped, separators tried in
// order, last part first); none when no segment does.
[[nodiscard]] std::optional<std::string> parse_title_app_name(std::string_view title);
[[nodiscard]] bool is_plausible_title_segment(std::string_view segment);
[[nodiscard]] bool is_likely_app_name(std::string_view segment);

// The browser context completed: `url` from `captured_url` when it had none, `domain` from the URL's
// host, and `detected_app_name` from the address, the title markers, the title parser or, failing all,
// `app_name`. Any other context comes back unchanged.
[[nodiscard]] AppContext complete_web_app_context(AppContext context,
                                                  const std::optional<std::string>& captured_url);

}  // namespace voxlane::insertion
