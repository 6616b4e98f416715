/*
 * Parses version text into three numbers and a list of pre-release identifiers, and ranks two such
 * results. parse_version cuts from the right: build metadata goes first, then the pre-release
 * part, so that three dotted numbers remain. The pieces are views into the caller's text, and just
 * the pre-release ones are copied. compare_versions relies on the parser having refused numeric
 * identifiers with leading zeros.
 */
#include "framework/plugins/updater/version.h"

#include <charconv>

namespace voxlane::framework::plugins {

namespace {

bool is_numeric(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// None for a leading zero or a value above 64 bits, which from_chars reports in `ec`: "0" passes,
// "01" does not.
std::optional<std::uint64_t> number(std::string_view s) {
    if (!is_numeric(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// Empty pieces are kept, so callers can refuse stray dots: "1..2" gives "1", "" and "2", and an
// empty text gives one empty piece.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    while (true) {
        auto at = s.find(sep);
        out.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return out;
        s.remove_prefix(at + 1);
    }
}

bool valid_identifier(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'))
            return false;
    return !(is_numeric(s) && s.size() > 1 && s[0] == '0');
}

}  // namespace

std::optional<SemanticVersion> parse_version(std::string_view text) {
    if (text.starts_with('v')) text.remove_prefix(1);
    // Looked for before the dash, since build metadata may hold dashes: "1.0.0+a-b" has no
    // pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        for (auto id : split(text.substr(plus + 1), '.'))
            if (id.empty()) return std::nullopt;
        text = text.substr(0, plus);
    }
    SemanticVersion v;
    // The first dash ends the core; later ones belong to identifiers, as in "1.0.0-x-y".
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        for (auto id : split(text.substr(dash + 1), '.')) {
            if (!valid_identifier(id)) return std::nullopt;
            v.pre_release.emplace_back(id);
        }
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

int compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
    for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}})
        if (x != y) return x < y ? -1 : 1;
    // A pre-release comes before its release.
    if (a.pre_release.empty() || b.pre_release.empty())
        return a.pre_release.empty() == b.pre_release.empty() ? 0 : (a.pre_release.empty() ? 1 : -1);
    for (std::size_t i = 0; i < a.pre_release.size() && i < b.pre_release.size(); ++i) {
        const auto &x = a.pre_release[i], &y = b.pre_release[i];
        if (x == y) continue;
        bool xn = is_numeric(x), yn = is_numeric(y);
        // Without leading zeros the longer number is the greater one: "9" sorts before "10" by
        // length, and no number can overflow.
        if (xn && yn) return x.size() != y.size() ? (x.size() < y.size() ? -1 : 1) : (x < y ? -1 : 1);
        if (xn != yn) return xn ? -1 : 1;  // numeric identifiers sort before alphanumeric ones
        return x < y ? -1 : 1;
    }
    // All shared identifiers are equal here, so the shorter list comes first: "beta" before
    // "beta.1".
    if (a.pre_release.size() == b.pre_release.size()) return 0;
    return a.pre_release.size() < b.pre_release.size() ? -1 : 1;
}

}  // namespace voxlane::framework::plugins
