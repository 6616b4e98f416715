/*
 * Four regular-expression passes over the visible text gather names into one list, which is then
 * sorted, stripped of duplicates and cut to its limit. The naming convention comes from counting
 * camel-case and snake-case matches in the same text, while the language and the file path are
 * read from the window title alone, so an empty text can still give both. The passes hand out
 * views into the caller's text, and a name is copied only when it enters the list.
 */
#include "insertion/code_context.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "framework/log.h"
#include "insertion/context_text.h"

namespace voxlane::insertion {

namespace {

using namespace std::string_view_literals;

// Where one extension begins with another, the longer one stands first.
constexpr std::array<std::pair<std::string_view, std::string_view>, 35> k_extension_languages = {{
    {".rs", "rust"},   {".py", "python"},      {".tsx", "typescript"}, {".ts", "typescript"},
    {".json", "json"}, {".jsx", "javascript"}, {".js", "javascript"},  {".go", "go"},
    {".java", "java"}, {".kt", "kotlin"},      {".swift", "swift"},    {".cpp", "cpp"},
    {".cc", "cpp"},    {".cxx", "cpp"},        {".css", "css"},        {".cs", "csharp"},
    {".c", "c"},       {".hpp", "cpp"},        {".html", "html"},      {".h", "c"},
    {".rb", "ruby"},   {".php", "php"},        {".vue", "vue"},        {".svelte", "svelte"},
    {".scss", "scss"}, {".sass", "sass"},      {".less", "less"},      {".yaml", "yaml"},
    {".yml", "yaml"},  {".toml", "toml"},      {".md", "markdown"},    {".sql", "sql"},
    {".sh", "shell"},  {".bash", "shell"},     {".zsh", "shell"},
}};

// Words of several languages share one list, whatever the file's language: "map" or "log" is
// dropped as a symbol everywhere. The comparison is exact, which is why "self" and "Self" both
// stand here.
constexpr std::array k_keywords = {
    "if"sv,      "else"sv,       "for"sv,       "while"sv,       "return"sv, "function"sv,   "const"sv,
    "let"sv,     "var"sv,        "class"sv,     "import"sv,      "export"sv, "default"sv,    "async"sv,
    "await"sv,   "try"sv,        "catch"sv,     "throw"sv,       "new"sv,    "this"sv,       "super"sv,
    "true"sv,    "false"sv,      "null"sv,      "undefined"sv,   "typeof"sv, "instanceof"sv, "void"sv,
    "delete"sv,  "yield"sv,      "break"sv,     "continue"sv,    "switch"sv, "case"sv,       "static"sv,
    "extends"sv, "implements"sv, "interface"sv, "type"sv,        "enum"sv,   "namespace"sv,  "module"sv,
    "declare"sv, "abstract"sv,   "readonly"sv,  "def"sv,         "elif"sv,   "except"sv,     "finally"sv,
    "from"sv,    "global"sv,     "lambda"sv,    "nonlocal"sv,    "pass"sv,   "raise"sv,      "with"sv,
    "assert"sv,  "True"sv,       "False"sv,     "None"sv,        "and"sv,    "or"sv,         "not"sv,
    "is"sv,      "in"sv,         "self"sv,      "cls"sv,         "fn"sv,     "mut"sv,        "pub"sv,
    "mod"sv,     "use"sv,        "crate"sv,     "impl"sv,        "trait"sv,  "struct"sv,     "where"sv,
    "loop"sv,    "match"sv,      "ref"sv,       "move"sv,        "box"sv,    "dyn"sv,        "unsafe"sv,
    "extern"sv,  "Self"sv,       "func"sv,      "package"sv,     "go"sv,     "defer"sv,      "select"sv,
    "chan"sv,    "map"sv,        "range"sv,     "fallthrough"sv, "goto"sv,   "print"sv,      "println"sv,
    "console"sv, "log"sv,        "error"sv,     "warn"sv,        "debug"sv,  "info"sv,       "string"sv,
    "number"sv,  "boolean"sv,    "object"sv,    "array"sv,       "int"sv,    "float"sv,      "double"sv,
    "bool"sv,    "char"sv,       "byte"sv,      "long"sv,        "short"sv};
// The array takes its size from the initialisers, so adding or removing a word means changing this
// number too.
static_assert(k_keywords.size() == 117);

// Tried in this order, not by position in the title: "a.rs | b - c" is first split at " - ", which
// gives "a.rs | b".
constexpr std::array k_path_separators = {" - "sv, " \u2014 "sv, " \u2013 "sv, " | "sv, " \u00B7 "sv};

constexpr std::size_t k_max_symbols = 30;

// RE2's \w, \s and \b know ASCII only; identifiers and blanks in code may be any script, so the
// Unicode classes are written out and the identifier boundary is checked by hand (is_word_character).
#define VOXLANE_WORD "[\\p{L}\\p{M}\\p{Nd}\\p{Nl}\\p{Pc}\\x{200C}\\x{200D}]"
// Tab to carriage return, the next-line control and the Unicode separators. Both classes are
// macros so that they join the neighbouring string literals inside the patterns.
#define VOXLANE_SPACE "[\\t-\\r\\x{85}\\p{Z}]"

struct Patterns {
    // Not anchored to a word start, so "HelloWorld" counts too, through "elloWorld"; "getUserName"
    // is one match, not two.
    RE2 camel_case{"[a-z][a-zA-Z]*[A-Z][a-zA-Z]*"};
    RE2 snake_case{"[a-z]+_[a-z_]+"};
    // Group 1 is the word right after the keyword. In "private int count" that is "int", which the
    // keyword filter drops; "count" is then left to the identifier pass.
    RE2 function_def{
        "(?:function|const|let|var|def|fn|func|pub fn|async fn|pub async fn|private|public|"
        "protected)" VOXLANE_SPACE "+(" VOXLANE_WORD "+)"};
    // For "enum class Color" the group is "class", dropped as a keyword, and "Color" comes from
    // the identifier pass.
    RE2 type_def{"(?:class|struct|interface|type|enum)" VOXLANE_SPACE "+(" VOXLANE_WORD "+)"};
    // Needs the dot and the opening parenthesis: "list.append (" gives "append", a plain call
    // "run(" gives nothing.
    RE2 method_call{"\\.(" VOXLANE_WORD "+)" VOXLANE_SPACE "*\\("};
    // One leading letter or underscore plus at least two more characters, so "id" never matches.
    RE2 identifier{"([a-zA-Z_][a-zA-Z0-9_]{2,})"};
};

#undef VOXLANE_WORD
#undef VOXLANE_SPACE

const Patterns& patterns() {
    static const Patterns compiled;  // thread-safe one-time initialisation
    return compiled;
}

bool is_keyword(std::string_view word) {
    return std::find(k_keywords.begin(), k_keywords.end(), word) != k_keywords.end();
}

// Calls the function with group 1 of every match, left to right without overlap.
template <class F>
void for_each_group(const RE2& pattern, std::string_view text, F take) {
    // Each successful call moves `input` past the match. The patterns must not match an empty
    // string, or the position would stand still and the loop would never end.
    re2::StringPiece input(text.data(), text.size());
    re2::StringPiece group;
    while (RE2::FindAndConsume(&input, pattern, &group)) take(std::string_view(group.data(), group.size()));
}

std::size_t count_matches(const RE2& pattern, std::string_view text) {
    std::size_t count = 0;
    re2::StringPiece input(text.data(), text.size());
    while (RE2::FindAndConsume(&input, pattern)) ++count;
    return count;
}

// Identifiers that stand alone: neither neighbour is a word character of any script.
template <class F>
void for_each_identifier(std::string_view text, F take) {
    re2::StringPiece input(text.data(), text.size());
    re2::StringPiece group;
    while (RE2::FindAndConsume(&input, patterns().identifier, &group)) {
        // The group points into `text` itself, so subtracting the pointers gives its byte offset.
        const auto start = static_cast<std::size_t>(group.data() - text.data());
        const auto end = start + group.size();
        const auto before = code_point_before(text, start);
        const auto after = code_point_at(text, end);
        if ((before && is_word_character(*before)) || (after && is_word_character(*after))) continue;
        take(std::string_view(group.data(), group.size()));
    }
}

// Digits fail the test: "MAX_SIZE" is all upper case, "UTF8" is not.
bool is_all_upper_or_underscore(std::string_view word) {
    return std::all_of(word.begin(), word.end(), [](char c) { return c == '_' || (c >= 'A' && c <= 'Z'); });
}

std::optional<std::string> language_of(const std::optional<std::string>& title) {
    if (!title) return std::nullopt;
    // The extension may stand anywhere in the title, and the first table row found wins: "a.py,
    // b.rs" gives "rust". The search is case-sensitive.
    for (auto [extension, language] : k_extension_languages)
        if (title->find(extension) != std::string::npos) return std::string(language);
    return std::nullopt;
}

std::optional<std::string> file_path_of(const std::optional<std::string>& title) {
    if (!title) return std::nullopt;
    for (auto separator : k_path_separators) {
        const auto at = title->find(separator);
        if (at == std::string::npos) continue;
        // "src/main.rs - Editor" gives "src/main.rs". A part without a dot or slash, such as
        // "Untitled", is passed over and the next separator is tried.
        const std::string_view part = trim(std::string_view(*title).substr(0, at));
        if (part.find_first_of("./\\") != std::string_view::npos) return std::string(part);
    }
    // A title without a usable separator counts as a file name only when it has a dot and no
    // space: "main.rs" does, "Makefile" does not.
    if (title->find('.') != std::string::npos && title->find(' ') == std::string::npos) return *title;
    return std::nullopt;
}

}  // namespace

CodeContext extract_code_context(std::string_view text, const std::optional<std::string>& window_title) {
    const Patterns& re = patterns();
    CodeContext out;
    out.language = language_of(window_title);

    std::vector<std::string> symbols;
    for_each_group(re.function_def, text, [&](std::string_view name) {
        // Sizes are in bytes, so one non-ASCII letter already meets the minimum of two.
        if (!is_keyword(name) && name.size() >= 2) symbols.emplace_back(name);
    });
    for_each_group(re.type_def, text, [&](std::string_view name) {
        if (!is_keyword(name)) symbols.emplace_back(name);
    });
    for_each_group(re.method_call, text, [&](std::string_view name) {
        if (!is_keyword(name) && name.size() >= 3) symbols.emplace_back(name);
    });
    // The broadest pass, hence the strictest filter. The upper-case test applies only here: "const
    // MAX_SIZE" still enters the list through the definition pass.
    for_each_identifier(text, [&](std::string_view name) {
        if (!is_keyword(name) && name.size() >= 3 && !is_all_upper_or_underscore(name))
            symbols.emplace_back(name);
    });
    // std::unique removes only adjacent duplicates, so the sort must come first. Cutting last
    // makes the limit count distinct names; in byte order, names starting with an ASCII capital
    // come before lower-case ones and are the likelier to stay.
    std::sort(symbols.begin(), symbols.end());
    symbols.erase(std::unique(symbols.begin(), symbols.end()), symbols.end());
    if (symbols.size() > k_max_symbols) symbols.resize(k_max_symbols);
    out.symbols = std::move(symbols);

    const std::size_t camel = count_matches(re.camel_case, text);
    const std::size_t snake = count_matches(re.snake_case, text);
    // A tie goes to "camelCase": 2 and 2 gives camelCase, 2 and 3 gives snake_case. With no match
    // of either kind the field stays absent.
    if (camel != 0 || snake != 0) out.naming_convention = snake > camel ? "snake_case" : "camelCase";

    out.file_path = file_path_of(window_title);

    log::module("code_context")
        ->debug("Code context: lang={}, convention={}, symbols_count={}, file={}", debug_form(out.language),
                debug_form(out.naming_convention), out.symbols.size(), debug_form(out.file_path));
    return out;
}

}  // namespace voxlane::insertion
