// The code context of an editor window: language and file path from the title, symbols and naming
// convention from the visible text.
#include "insertion/code_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace voxlane::insertion {
namespace {

using Strings = std::vector<std::string>;
constexpr auto none = std::nullopt;

TEST(CodeContext, LanguageAndFilePathFromTheTitle) {
    struct Case {
        std::optional<std::string> title;
        std::optional<std::string> language;
        std::optional<std::string> file_path;
    };
    const Case cases[] = {
        {"main.rs - proj - Editor", "rust", "main.rs"},
        // The longer of two extensions that begin alike stands first.
        {"style.css - site", "css", "style.css"},
        {"Program.cs - app", "csharp", "Program.cs"},
        {"package.json - app", "json", "package.json"},
        {"index.html - site", "html", "index.html"},
        {"util.hpp - lib", "cpp", "util.hpp"},
        {"util.h - lib", "c", "util.h"},
        {"main.cpp - lib", "cpp", "main.cpp"},
        {"app.tsx - web", "typescript", "app.tsx"},
        // The extension is found anywhere in the title, not only at the end of a name.
        {"notes.rsvp - list", "rust", "notes.rsvp"},
        {"Untitled-1 - Editor", none, none},
        {"README.md", "markdown", "README.md"},
        {"notes on release 1.2", none, none},
        // The em dash is the second separator; the part before it is trimmed.
        {"src/lib.rs \u2014 proj", "rust", "src/lib.rs"},
        {"  main.py  - proj", "python", "main.py"},
        // Separators in order: the first one present whose part holds ".", "/" or "\".
        {"Welcome - src\\app.go | proj", "go", "Welcome - src\\app.go"},
        {"C:\\work\\app.go | proj", "go", "C:\\work\\app.go"},
        {"proj \u00b7 src/server", none, none},
        {"src/server \u00b7 proj", none, "src/server"},
        {"Welcome - Editor", none, none},
        {none, none, none},
    };
    for (const auto& c : cases) {
        const CodeContext context = extract_code_context("", c.title);
        const std::string label = c.title.value_or("<no title>");
        EXPECT_EQ(context.language, c.language) << label;
        EXPECT_EQ(context.file_path, c.file_path) << label;
        EXPECT_EQ(context.symbols, Strings{}) << label;
        EXPECT_EQ(context.naming_convention, std::nullopt) << label;
    }
}

TEST(CodeContext, SymbolsFromEachPassWithTheirLengthRules) {
    struct Case {
        std::string text;
        Strings symbols;
    };
    const Case cases[] = {
        // A from the type pass (no minimum), f too short for a function, do too short for a method,
        // class and function are keywords, obj from the identifier pass.
        {"class A {} function f() {} obj.do(x)", {"A", "obj"}},
        {"def go_fast(x): pass", {"go_fast"}},
        {"const ab = 1; let x = 2", {"ab"}},
        {"pub fn parse_all() {} async fn run() {}", {"parse_all", "run"}},
        {"struct P; enum E { V }", {"E", "P"}},
        {"items.map(f).filter (g)", {"filter", "items"}},
        // Identifiers of capitals and "_" alone are constants, not symbols; a digit or a small letter
        // makes one.
        {"MAX_SIZE ABC ABC2 maxSize __x", {"ABC2", "__x", "maxSize"}},
        // Keywords never count, whatever pass finds them.
        {"return console.log(self)", {}},
        // Declared names may be any script; identifiers must stand apart from neighbouring letters.
        {"const gr\u00f6\u00dfe = 1", {"gr\u00f6\u00dfe"}},
        {"\u00e9abc abc\u00e9 x_abc abc1", {"abc1", "x_abc"}},
        {"fn \u0441\u0447\u0451\u0442() {}", {"\u0441\u0447\u0451\u0442"}},
        // Unicode white space separates a declaration from its name.
        {"def\u00a0up(): pass", {"up"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extract_code_context(c.text, std::nullopt).symbols, c.symbols) << c.text;
}

TEST(CodeContext, KeepsTheAlphabeticallyFirstThirtyDistinctSymbols) {
    std::string text;
    Strings expected;
    for (int i = 0; i < 40; ++i) {
        std::string name = "sym" + std::string(1, char('a' + i / 10)) + std::to_string(i % 10);
        text += "let " + name + " = " + name + "; ";
        if (expected.size() < 30) expected.push_back(name);
    }
    // Each name is found by the declaration pass and the identifier pass, and stands once.
    EXPECT_EQ(extract_code_context(text, "main.js - app").symbols, expected);
}

TEST(CodeContext, NamingConventionCountsBothPatterns) {
    struct Case {
        std::string text;
        std::optional<std::string> convention;
    };
    const Case cases[] = {
        {"fooBar", "camelCase"},
        {"foo_bar baz_qux fooBar", "snake_case"},
        {"foo_bar fooBar", "camelCase"},  // a tie
        {"FooBar", "camelCase"},          // ooBar matches
        {"plain words only", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extract_code_context(c.text, "x").naming_convention, c.convention) << c.text;
}

}  // namespace
}  // namespace voxlane::insertion
