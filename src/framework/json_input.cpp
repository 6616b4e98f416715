#include "framework/json_input.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework/utf8_text.h"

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

// A one-pass reader for the text the pages and the program itself write: well-formed, shallow, no key
// twice, every surrogate escape paired. It builds the value nlohmann's parser builds, without a token
// buffer or an event per value, which is what makes a minute of audio as a list of numbers (about
// 7 MB of text) cheap to read. On anything else it declines, and the full reader reads the text from
// its start: errors, repairs and the rare forms (an integer beyond 64 bits, a byte order mark, a
// float out of range) keep that reader's exact results and texts.
template <typename BasicJson>
class DirectReader {
  public:
    using string_t = typename BasicJson::string_t;

    // With `call_message`, the text is a page's call and long byte lists among its arguments are held
    // as byte strings (see parse_call_message).
    DirectReader(std::string_view text, bool call_message)
        : m_at(text.data()), m_end(text.data() + text.size()), m_call_message(call_message) {}

    bool read(BasicJson& out) {
        skip_space();
        if (!value(out, 0, Bytes::no)) return false;
        skip_space();
        return m_at == m_end;
    }

  private:
    // Where a list of bytes may be held as a byte string: in no value, in the members of this object,
    // or in this value.
    enum class Bytes { no, members, here };

    [[nodiscard]] bool at(char c) const { return m_at != m_end && *m_at == c; }

    void skip_space() {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t')) ++m_at;
    }

    bool value(BasicJson& out, std::size_t depth, Bytes bytes) {
        if (m_at == m_end) return false;
        switch (*m_at) {
            case '{':
                return object(out, depth + 1, bytes);
            case '[':
                return array(out, depth + 1, bytes);
            case '"': {
                string_t text;
                if (!string(text)) return false;
                out = std::move(text);
                return true;
            }
            case 't':
                return literal("true", out, BasicJson(true));
            case 'f':
                return literal("false", out, BasicJson(false));
            case 'n':
                return literal("null", out, BasicJson(nullptr));
            default:
                return number(out);
        }
    }

    bool literal(std::string_view word, BasicJson& out, BasicJson value) {
        if (std::size_t(m_end - m_at) < word.size() || std::string_view(m_at, word.size()) != word) return false;
        m_at += word.size();
        out = std::move(value);
        return true;
    }

    bool object(BasicJson& out, std::size_t depth, Bytes bytes) {
        if (depth > k_max_json_depth) return false;
        ++m_at;
        out = BasicJson::object();
        auto& members = *out.template get_ptr<typename BasicJson::object_t*>();
        skip_space();
        if (at('}')) {
            ++m_at;
            return true;
        }
        for (;;) {
            skip_space();
            string_t key;
            if (!at('"') || !string(key)) return false;
            skip_space();
            if (!at(':')) return false;
            ++m_at;
            skip_space();
            auto [member, added] = members.emplace(std::move(key), BasicJson());
            if (!added) return false;
            Bytes inner = bytes == Bytes::members ? Bytes::here : Bytes::no;
            // The bridge writes the command before its arguments: a program command's arguments may
            // hold byte strings; a plug-in's are kept as plain values.
            const bool top = m_call_message && depth == 1;
            if (top && member->first == "a" && m_program_command) inner = Bytes::members;
            if (!value(member->second, depth, inner)) return false;
            if (top && member->first == "c" && member->second.is_string())
                m_program_command = !member->second.template get_ref<const string_t&>().starts_with("plugin:");
            skip_space();
            if (at(',')) {
                ++m_at;
            } else if (at('}')) {
                ++m_at;
                return true;
            } else {
                return false;
            }
        }
    }

    // How many elements the array starting here has, when it is a plain list of numbers (one pass over
    // the digits, cheaper than growing the array a dozen times); 0 when it is anything else.
    [[nodiscard]] std::size_t number_list_length() const {
        std::size_t commas = 0;
        for (const char* p = m_at; p != m_end; ++p) {
            const char c = *p;
            if (c == ',') {
                ++commas;
            } else if (c == ']') {
                return commas + 1;
            } else if (!((c >= '0' && c <= '9') || c == '-' || c == ' ' || c == '\n' || c == '\r' || c == '\t')) {
                return 0;
            }
        }
        return 0;
    }

    // A list of at least k_min_byte_string whole numbers from 0 to 255, as a byte string; false, with
    // nothing read, for any other value.
    bool byte_string(BasicJson& out) {
        const char* start = m_at;
        ++m_at;
        const std::size_t length = number_list_length();
        if (length < k_min_byte_string) {
            m_at = start;
            return false;
        }
        typename BasicJson::binary_t::container_type list;
        list.reserve(length);
        for (;;) {
            skip_space();
            const char* number = m_at;
            unsigned byte = 0;
            while (m_at != m_end && *m_at >= '0' && *m_at <= '9' && byte <= 255) byte = byte * 10 + unsigned(*m_at++ - '0');
            const std::size_t digits = std::size_t(m_at - number);
            if (digits == 0 || byte > 255 || (digits > 1 && *number == '0')) break;
            list.push_back(std::uint8_t(byte));
            skip_space();
            if (at(',')) {
                ++m_at;
                continue;
            }
            if (!at(']')) break;
            ++m_at;
            out = BasicJson::binary(std::move(list));
            return true;
        }
        m_at = start;
        return false;
    }

    bool array(BasicJson& out, std::size_t depth, Bytes bytes) {
        if (depth > k_max_json_depth) return false;
        if (bytes == Bytes::here && byte_string(out)) return true;
        ++m_at;
        out = BasicJson::array();
        auto& elements = *out.template get_ptr<typename BasicJson::array_t*>();
        skip_space();
        if (at(']')) {
            ++m_at;
            return true;
        }
        elements.reserve(number_list_length());
        for (;;) {
            skip_space();
            elements.emplace_back();
            if (!value(elements.back(), depth, Bytes::no)) return false;
            skip_space();
            if (at(',')) {
                ++m_at;
            } else if (at(']')) {
                ++m_at;
                return true;
            } else {
                return false;
            }
        }
    }

    bool digits() {
        const char* start = m_at;
        while (m_at != m_end && *m_at >= '0' && *m_at <= '9') ++m_at;
        return m_at != start;
    }

    // JSON's number grammar; integers as nlohmann reads them (unsigned unless negative), the rest as
    // doubles, both read exactly by from_chars.
    bool number(BasicJson& out) {
        const char* start = m_at;
        const bool negative = at('-');
        if (negative) ++m_at;
        if (at('0')) {
            ++m_at;
        } else if (m_at == m_end || *m_at < '1' || *m_at > '9' || !digits()) {
            return false;
        }
        bool fraction = false;
        if (at('.')) {
            ++m_at;
            if (!digits()) return false;
            fraction = true;
        }
        if (at('e') || at('E')) {
            ++m_at;
            if (at('+') || at('-')) ++m_at;
            if (!digits()) return false;
            fraction = true;
        }
        if (fraction) {
            double value = 0;
            const auto read = std::from_chars(start, m_at, value);
            if (read.ec != std::errc() || read.ptr != m_at) return false;
            out = value;
            return true;
        }
        std::uint64_t magnitude = 0;
        const auto read = std::from_chars(start + (negative ? 1 : 0), m_at, magnitude);
        if (read.ec != std::errc() || read.ptr != m_at) return false;
        if (!negative) {
            out = static_cast<typename BasicJson::number_unsigned_t>(magnitude);
            return true;
        }
        constexpr std::uint64_t k_most_negative = std::uint64_t(1) << 63;
        if (magnitude > k_most_negative) return false;
        out = magnitude == k_most_negative ? std::numeric_limits<std::int64_t>::min()
                                           : -static_cast<std::int64_t>(magnitude);
        return true;
    }

    bool string(string_t& text) {
        ++m_at;
        for (;;) {
            const char* plain = m_at;
            while (m_at != m_end) {
                const auto c = static_cast<unsigned char>(*m_at);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
                ++m_at;
            }
            text.append(plain, m_at);
            if (m_at == m_end) return false;
            const auto c = static_cast<unsigned char>(*m_at);
            if (c == '"') {
                ++m_at;
                return true;
            }
            if (c < 0x20) return false;
            if (!(c == '\\' ? escape(text) : utf8_sequence(text))) return false;
        }
    }

    bool escape(string_t& text) {
        ++m_at;
        if (m_at == m_end) return false;
        const char c = *m_at++;
        switch (c) {
            case '"':
            case '\\':
            case '/':
                text.push_back(c);
                return true;
            case 'b':
                text.push_back('\b');
                return true;
            case 'f':
                text.push_back('\f');
                return true;
            case 'n':
                text.push_back('\n');
                return true;
            case 'r':
                text.push_back('\r');
                return true;
            case 't':
                text.push_back('\t');
                return true;
            case 'u':
                break;
            default:
                return false;
        }
        const std::string_view rest(m_at, std::size_t(m_end - m_at));
        auto unit = hex4(rest, 0);
        if (!unit || is_low_surrogate(*unit)) return false;
        unsigned code = *unit;
        m_at += 4;
        if (is_high_surrogate(code)) {
            const auto low = rest.size() >= 10 && rest[4] == '\\' && rest[5] == 'u' ? hex4(rest, 6) : std::nullopt;
            if (!low || !is_low_surrogate(*low)) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
            m_at += 6;
        }
        append_utf8(text, code);
        return true;
    }

    static void append_utf8(string_t& text, unsigned code) {
        if (code < 0x80) {
            text.push_back(char(code));
        } else if (code < 0x800) {
            text.push_back(char(0xC0 | (code >> 6)));
            text.push_back(char(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            text.push_back(char(0xE0 | (code >> 12)));
            text.push_back(char(0x80 | ((code >> 6) & 0x3F)));
            text.push_back(char(0x80 | (code & 0x3F)));
        } else {
            text.push_back(char(0xF0 | (code >> 18)));
            text.push_back(char(0x80 | ((code >> 12) & 0x3F)));
            text.push_back(char(0x80 | ((code >> 6) & 0x3F)));
            text.push_back(char(0x80 | (code & 0x3F)));
        }
    }

    // One UTF-8 sequence, well-formed as nlohmann's reader wants it (the same ranges).
    bool utf8_sequence(string_t& text) {
        const auto sequence = first_utf8_sequence(std::string_view(m_at, std::size_t(m_end - m_at)));
        if (sequence.good != sequence.length) return false;
        text.append(m_at, sequence.length);
        m_at += sequence.length;
        return true;
    }

    const char* m_at;
    const char* m_end;
    bool m_call_message;
    bool m_program_command = false;
};

template <typename BasicJson>
std::expected<BasicJson, std::string> parse_bounded(std::string_view text, bool strict_call = false,
                                                   bool call_message = false) {
    if (BasicJson direct; DirectReader<BasicJson>(text, call_message).read(direct)) return direct;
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

std::expected<nlohmann::json, std::string> parse_call_message(std::string_view text) {
    return parse_bounded<nlohmann::json>(text, true, true);
}

std::expected<nlohmann::ordered_json, std::string> parse_ordered_json_input(std::string_view text) {
    return parse_bounded<nlohmann::ordered_json>(text);
}

}  // namespace voxlane::framework
