/*
 * Turns JSON values into compact text, writing byte strings as lists of numbers. A value is first
 * searched for byte strings: without one, the library's own dump() produces the whole text,
 * otherwise a recursive writer handles the containers itself and passes scalars to the library's
 * serializer. Both append to the same string, so the output order is simply the order of the
 * calls. Byte lists are copied from a table built at compile time, after their exact length has
 * been summed.
 */
#include "framework/json_output.h"

#include <array>
#include <cstring>

namespace voxlane::framework {

namespace {

using Json = nlohmann::json;

// Each byte's decimal text with its comma, ready to copy: "0,", "17,", "255,".
struct ByteTexts {
    std::array<std::array<char, 4>, 256> text{};
    std::array<std::uint8_t, 256> length{};
    constexpr ByteTexts() {
        for (unsigned b = 0; b < 256; ++b) {
            unsigned n = 0;
            if (b >= 100) text[b][n++] = char('0' + b / 100);
            // Tests the whole value, not the digit, so an inner zero is kept: 205 gives '2', '0',
            // '5', ',' and length 4.
            if (b >= 10) text[b][n++] = char('0' + b / 10 % 10);
            text[b][n++] = char('0' + b % 10);
            text[b][n++] = ',';
            length[b] = std::uint8_t(n);
        }
    }
};
constexpr ByteTexts k_byte_texts;

// Stops at the first byte string found at any depth; a value without one is walked in full.
template <typename J>
bool holds_bytes(const J& value) {
    switch (value.type()) {
        case J::value_t::binary:
            return true;
        case J::value_t::array:
        case J::value_t::object:
            for (const auto& element : value)
                if (holds_bytes(element)) return true;
            return false;
        default:
            return false;
    }
}

template <typename J>
using Serializer = nlohmann::detail::serializer<J>;

// Containers and byte strings here, every other value by nlohmann's own writer, so the text stays
// the one dump() writes.
template <typename J>
void write(std::string& out, Serializer<J>& scalars, const J& value) {
    switch (value.type()) {
        case J::value_t::binary:
            append_byte_list(out, value.get_binary());
            return;
        case J::value_t::array: {
            out.push_back('[');
            bool first = true;
            for (const auto& element : value) {
                if (!first) out.push_back(',');
                first = false;
                write(out, scalars, element);
            }
            out.push_back(']');
            return;
        }
        case J::value_t::object: {
            out.push_back('{');
            bool first = true;
            for (const auto& [key, element] : value.items()) {
                if (!first) out.push_back(',');
                first = false;
                // The key is wrapped as a JSON string so that the serializer adds the quotes,
                // escapes it and replaces invalid UTF-8 as it does for string values.
                scalars.dump(J(key), false, false, 0);
                out.push_back(':');
                write(out, scalars, element);
            }
            out.push_back('}');
            return;
        }
        default:
            scalars.dump(value, false, false, 0);
    }
}

}  // namespace

// Starts from the two brackets and drops the last element's comma: 0, 17 and 255 give 2 + 2 + 3 +
// 4 - 1 = 10, and an empty list stays at 2.
std::size_t byte_list_length(std::span<const std::uint8_t> bytes) {
    std::size_t length = 2;
    for (const auto b : bytes) length += k_byte_texts.length[b];
    return bytes.empty() ? length : length - 1;
}

void append_byte_list(std::string& out, std::span<const std::uint8_t> bytes) {
    // Every byte's text is copied as four characters and the end moved by its real length, so the
    // buffer has three to spare past the last one.
    const std::size_t start = out.size();
    const std::size_t length = byte_list_length(bytes);
    out.resize(start + length + 3);
    char* at = out.data() + start;
    *at++ = '[';
    for (const auto b : bytes) {
        std::memcpy(at, k_byte_texts.text[b].data(), 4);
        at += k_byte_texts.length[b];
    }
    // An empty list has no comma to step back over; doing so would overwrite the opening bracket.
    if (!bytes.empty()) --at;  // over the last comma
    *at = ']';
    out.resize(start + length);
}

namespace {

template <typename J>
std::string output_text(const J& value) {
    if (!holds_bytes(value)) return value.dump(-1, ' ', false, J::error_handler_t::replace);
    std::string out;
    // The adapter refers to `out` and appends to it, so `out` must outlive the serializer.
    Serializer<J> scalars(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                          J::error_handler_t::replace);
    write(out, scalars, value);
    return out;
}

}  // namespace

std::string json_output_text(const nlohmann::json& value) { return output_text(value); }
std::string json_output_text(const nlohmann::ordered_json& value) { return output_text(value); }

}  // namespace voxlane::framework
