// The one way text from outside the process becomes JSON: update-feed answers, command messages,
// service replies and files the program reads back.
//
// nlohmann's parser itself is iterative, but copying, comparing and writing a parsed value recurse
// once per level, so a document nested a hundred thousand deep (a few hundred kilobytes) overflows a
// thread's stack the first time anything walks it. The reader refuses such values while parsing,
// before a deep value exists at all.
#pragma once

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace voxlane::framework {

// The deepest nesting of arrays and objects accepted: a bare scalar is depth 0, `[]` is depth 1.
// Every record the program reads is far shallower; what a value of this depth costs a recursive walk
// fits easily on any of the program's thread stacks.
inline constexpr std::size_t k_max_json_depth = 256;

// Parses one JSON text. Errors (never quoting the text, which may hold a secret):
// - "nested deeper than 256 levels" (k_max_json_depth);
// - "syntax error at byte N" for anything that is not one well-formed JSON value (trailing content
//   included), N counting from 1.
// A lone UTF-16 surrogate escape inside a string ("\ud800" without its partner, as JSON.stringify
// writes for a JavaScript string cut in the middle of an emoji) is read as U+FFFD, the way the web
// platform turns such strings into text; well-formed pairs are read as the character they encode.
[[nodiscard]] std::expected<nlohmann::json, std::string> parse_json_input(std::string_view text);

// A command call's text: as parse_json_input, and a key given twice in one object is refused with
// "duplicate key `{key}`" (a parsed object would silently keep the last one, so a record argument
// could be read from a value its sender did not mean). Pages cannot send such objects; a caller that
// writes JSON text itself can. A lone surrogate escape is refused too, with "unpaired surrogate
// escape at byte N" (N counting from 1, at its backslash), once the text is otherwise well-formed:
// a page that cut a string in the middle of an emoji learns so instead of having U+FFFD stored.
[[nodiscard]] std::expected<nlohmann::json, std::string> parse_call_input(std::string_view text);

// The shortest list of bytes parse_call_message holds as a byte string.
inline constexpr std::size_t k_min_byte_string = 1024;

// A page's call message, {"t":token,"c":command,"a":arguments,"b":bytes flag}, as parse_call_input
// reads it, except that when the command is the program's own (not "plugin:..."), an argument that
// is a list of at least k_min_byte_string whole numbers from 0 to 255 (a recording's audio) is held
// as a byte string (Json::binary): a minute of audio is then 1.9 MB instead of a 30 MB document.
// Readers of such an argument read it as that list (json_output writes it as one).
[[nodiscard]] std::expected<nlohmann::json, std::string> parse_call_message(std::string_view text);

// The same, keeping the object keys in the order of the text.
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> parse_ordered_json_input(
    std::string_view text);

// The error text for a lone surrogate escape in a command call, at byte N (from 1).
[[nodiscard]] std::string lone_surrogate_text(std::size_t byte);

// The error text for a value nested deeper than k_max_json_depth.
[[nodiscard]] std::string json_too_deep_text();

}  // namespace voxlane::framework
