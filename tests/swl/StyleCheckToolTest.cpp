// The skin author's checker and the parser's error list behind it: every error of a sheet
// with its place, the text after each failed rule checked on its own.

#include "gp/src/Storage/MemoryStream.h"
#include "swl/src/Style/StyleParser.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using namespace KV::SWL;

std::string listErrors(const std::string& text)
{
    StyleParser parser;
    EXPECT_FALSE(parser.processBuffer(text.data(), text.data() + text.size()));
    std::string out;
    for (const auto& e : parser.getErrors())
        out += std::to_string(e.line) + ":" + std::to_string(e.column) + " " + e.message + "\n";
    return out;
}

TEST(StyleCheckTool, PrintsEveryErrorOfASheetWithItsPlace)
{
    KV::Test::TempFolder dir;
    // Line 2 lacks a comma, line 3 a value, line 4 has a stray brace; lines 1 and 5 are fine.
    dir.writeFile("three.txt", "Label { a: 1 }\n"
                               "Button { b: rgb(1, 2 3) }\n"
                               "Knob { c }\n"
                               "Bar { d: $nothing } }\n"
                               "Slider { e: 2 }\n");
    KV::Test::SpawnOptions options;
    options.out = dir.file("out.txt");
    KV::Test::ChildProcess tool(KV_STYLE_CHECK, {dir.file("three.txt")}, std::move(options));
    ASSERT_GT(tool.pid(), 0);
    EXPECT_EQ(tool.waitExit(), 1);
    const std::string f = dir.file("three.txt");
    EXPECT_EQ(dir.readFile("out.txt"), f + ":4:10: warning: undefined constant $nothing\n" + f +
                                           ":2:22: expected ','\n" + f + ":3:10: expected ':'\n" + f +
                                           ":4:21: expected a selector\n");

    dir.writeFile("good.txt", "Label { a: 1 }\n");
    KV::Test::SpawnOptions goodOptions;
    goodOptions.out = dir.file("good.out");
    KV::Test::ChildProcess good(KV_STYLE_CHECK, {dir.file("good.txt")}, std::move(goodOptions));
    EXPECT_EQ(good.waitExit(), 0);
    EXPECT_EQ(dir.readFile("good.out"), "");
}

TEST(StyleCheckTool, RecoveryLooksPastBracesInStringsAndComments)
{
    // A brace inside a string or a comment does not end the failed rule.
    EXPECT_EQ(listErrors("A { a: \"}\" b: 1 }\nB { c }"), "1:12 expected ';' or '}'\n2:7 expected ':'\n");
    EXPECT_EQ(listErrors("A { a: 1 b: 2 /* } */ }\nB { c }"), "1:10 expected ';' or '}'\n2:7 expected ':'\n");
    // Nothing after an unterminated comment can be a rule: one error, not a cascade.
    EXPECT_EQ(listErrors("A { a b } /* { x } "), "1:7 expected ':'\n1:11 unterminated comment\n");
    // A successful parse leaves no list behind.
    StyleParser parser;
    std::string bad = "A {";
    parser.processBuffer(bad.data(), bad.data() + bad.size());
    ASSERT_FALSE(parser.getErrors().empty());
    std::string good = "A { a: 1 }";
    ASSERT_TRUE(parser.processBuffer(good.data(), good.data() + good.size()));
    EXPECT_TRUE(parser.getErrors().empty());
}

} // namespace
