#include "framework/json_input.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace voxlane::framework {

namespace {

// nlohmann's own document builder, with a depth gate in front of every array and object: returning
// false from a start event stops the parser at once, so nothing deeper than the limit is ever built.
template <typename BasicJson>
class BoundedBuilder {
  public:
    using number_integer_t = typename BasicJson::number_integer_t;
    using number_unsigned_t = typename BasicJson::number_unsigned_t;
    using number_float_t = typename BasicJson::number_float_t;
    using string_t = typename BasicJson::string_t;
    using binary_t = typename BasicJson::binary_t;

    BoundedBuilder(BasicJson& root, bool refuse_duplicates)
        : m_dom(root, false), m_refuse_duplicates(refuse_duplicates) {}

    bool null() { return m_dom.null(); }
    bool boolean(bool value) { return m_dom.boolean(value); }
    bool number_integer(number_integer_t value) { return m_dom.number_integer(value); }
    bool number_unsigned(number_unsigned_t value) { return m_dom.number_unsigned(value); }
    bool number_float(number_float_t value, const string_t& text) { return m_dom.number_float(value, text); }
    bool string(string_t& value) { return m_dom.string(value); }
    bool binary(binary_t& value) { return m_dom.binary(value); }
    bool key(string_t& value) {
        if (m_refuse_duplicates && !m_keys.empty() && !m_keys.back().insert(value).second) {
            m_duplicate = value;
            return false;
        }
        return m_dom.key(value);
    }
    bool start_object(std::size_t size) {
        if (m_refuse_duplicates) m_keys.emplace_back();
        return enter() && m_dom.start_object(size);
    }
    bool end_object() {
        --m_depth;
        if (m_refuse_duplicates) m_keys.pop_back();
        return m_dom.end_object();
    }
    bool start_array(std::size_t size) { return enter() && m_dom.start_array(size); }
    bool end_array() {
        --m_depth;
        return m_dom.end_array();
    }
    template <typename Exception>
    bool parse_error(std::size_t position, const std::string&, const Exception&) {
        m_error_byte = position;
        return false;
    }

    [[nodiscard]] bool too_deep() const { return m_too_deep; }
    [[nodiscard]] const std::optional<std::string>& duplicate() const { return m_duplicate; }
    [[nodiscard]] std::size_t error_byte() const { return m_error_byte; }

  private:
    bool enter() {
        if (++m_depth <= k_max_json_depth) return true;
        m_too_deep = true;
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<BasicJson> m_dom;
    std::size_t m_depth = 0;
    std::size_t m_error_byte = 0;
    bool m_too_deep = false;
    bool m_refuse_duplicates;
    std::vector<std::set<std::string>> m_keys;  // the keys seen so far in each open object
    std::optional<std::string> m_duplicate;
};

std::optional<unsigned> hex4(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = unsigned(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = unsigned(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = unsigned(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    return value;
}

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The text with every unpaired surrogate escape replaced by "\\ufffd" (same length, so byte positions
// in errors stay those of the original), and the offset of the first one; nothing when there is none.
// Backslashes are only valid inside strings, where each one starts an escape, so walking escape by
// escape needs no string state: a backslash outside a string is a syntax error whatever follows it.
struct RepairedText {
    std::string text;
    std::size_t first_lone = 0;
};

std::optional<RepairedText> without_lone_surrogates(std::string_view text) {
    std::optional<RepairedText> out;
    std::size_t i = 0;
    while ((i = text.find('\\', i)) != std::string_view::npos) {
        if (i + 1 >= text.size()) break;
        if (text[i + 1] != 'u') {
            i += 2;
            continue;
        }
        const auto unit = hex4(text, i + 2);
        if (!unit) {
            i += 2;
            continue;
        }
        if (is_high_surrogate(*unit) && i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u') {
            if (const auto next = hex4(text, i + 8); next && is_low_surrogate(*next)) {
                i += 12;
                continue;
            }
        }
        if (is_high_surrogate(*unit) || is_low_surrogate(*unit)) {
            if (!out) out.emplace(RepairedText{std::string(text), i});
            out->text.replace(i, 6, "\\ufffd");
        }
        i += 6;
    }
    return out;
}

template <typename BasicJson>
std::expected<BasicJson, std::string> parse_bounded(std::string_view text, bool strict_call = false) {
    const auto repaired = without_lone_surrogates(text);
    const std::string_view input = repaired ? std::string_view(repaired->text) : text;
    BasicJson root;
    BoundedBuilder<BasicJson> builder(root, strict_call);
    if (BasicJson::sax_parse(input, &builder)) {
        // A command argument is refused rather than repaired: a replacement character stored in a
        // note or setting would silently lose what the page meant, and the page can tell its user.
        if (strict_call && repaired) return std::unexpected(lone_surrogate_text(repaired->first_lone + 1));
        return root;
    }
    if (builder.too_deep()) return std::unexpected(json_too_deep_text());
    if (builder.duplicate()) return std::unexpected("duplicate key `" + *builder.duplicate() + "`");
    return std::unexpected("syntax error at byte " + std::to_string(builder.error_byte()));
}

}  // namespace

std::string lone_surrogate_text(std::size_t byte) {
    return "unpaired surrogate escape at byte " + std::to_string(byte);
}

std::string json_too_deep_text() {
    return "nested deeper than " + std::to_string(k_max_json_depth) + " levels";
}

std::expected<nlohmann::json, std::string> parse_json_input(std::string_view text) {
    return parse_bounded<nlohmann::json>(text);
}

std::expected<nlohmann::json, std::string> parse_call_input(std::string_view text) {
    return parse_bounded<nlohmann::json>(text, true);
}

std::expected<nlohmann::ordered_json, std::string> parse_ordered_json_input(std::string_view text) {
    return parse_bounded<nlohmann::ordered_json>(text);
}

}  // namespace voxlane::framework
