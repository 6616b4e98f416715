#include "transcription/strict_json.h"

#include <fmt/format.h>

#include <vector>

#include "framework/json_input.h"

namespace voxlane::transcription {

namespace {

using json = nlohmann::json;

// Builds the value from SAX events. nlohmann's own DOM builder lets a repeated member silently
// replace the first one and has no depth bound; both are decided here instead.
class StrictBuilder : public nlohmann::json_sax<json> {
  public:
    explicit StrictBuilder(DuplicateMembers duplicates) : m_duplicates(duplicates) {}

    bool null() override { return put(json(nullptr)); }
    bool boolean(bool value) override { return put(json(value)); }
    bool number_integer(number_integer_t value) override { return put(json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return put(json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return put(json(value)); }
    bool string(string_t& value) override { return put(json(std::move(value))); }
    bool binary(binary_t&) override { return fail("binary values are not JSON"); }

    bool start_object(std::size_t) override { return open(json::object()); }
    bool key(string_t& name) override {
        json& object = *m_stack.back();
        if (object.contains(name)) {
            if (m_duplicates == DuplicateMembers::refuse)
                return fail(fmt::format("duplicate field `{}`", name));
            object.erase(name);
        }
        m_key = std::move(name);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        return fail(e.what());
    }

    json take() { return std::move(m_root); }
    const std::string& error() const { return m_error; }

  private:
    bool fail(std::string text) {
        if (m_error.empty()) m_error = std::move(text);
        return false;
    }
    // Places a finished value into the open container (or as the root) and returns where it went.
    json* place(json value) {
        if (m_stack.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        json& parent = *m_stack.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        return &(parent[m_key] = std::move(value));
    }
    bool put(json value) {
        place(std::move(value));
        return true;
    }
    bool open(json container) {
        if (m_stack.size() >= framework::k_max_json_depth) return fail(framework::json_too_deep_text());
        m_stack.push_back(place(std::move(container)));
        return true;
    }
    bool close() {
        m_stack.pop_back();
        return true;
    }

    DuplicateMembers m_duplicates;
    json m_root;
    std::vector<json*> m_stack;
    std::string m_key;
    std::string m_error;
};

}  // namespace

std::expected<json, std::string> read_strict_json(std::string_view text, DuplicateMembers duplicates) {
    // nlohmann skips a leading byte-order mark; it is not part of a JSON text.
    if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected("expected value at line 1 column 1");
    // nlohmann's lexer takes a NUL byte outside a string for the end of the input, which would let
    // anything after it through. A NUL has no place anywhere in a JSON text.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos)
        return std::unexpected(fmt::format("NUL byte at offset {}", nul));
    StrictBuilder builder(duplicates);
    // strict: after the value only white space may follow, which the lexer limits to space, tab, CR, LF.
    const bool ok = json::sax_parse(text, &builder, json::input_format_t::json, true);
    if (!ok) return std::unexpected(builder.error().empty() ? std::string("invalid JSON") : builder.error());
    return builder.take();
}

}  // namespace voxlane::transcription
