/*
 * Pins down which texts JsonDocument::Parse takes as JSON and what tree it builds from them.
 * Syntax and UTF-8 are strict, a leading byte-order mark is allowed, NUL bytes are not, and
 * nesting ends at 64 levels. A refusal is a JsonError with wording of its own. A repeated key is
 * not an error: the last value wins, and an overload of Parse reports the path of each repetition
 * so that a caller can decide what to do about it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/Common/Errors.h"
#include "Core/Common/JsonDocument.h"

using namespace vc::core::common;

namespace {

// Brackets are balanced, Nested(2) being "[[]]", so a refusal can only come from the depth.
std::string Nested(int depth) { return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']'); }

TEST(JsonDocumentTest, RejectsTextThatBreaksTheReadingRules) {
    // These are C strings, which end at their first NUL; texts containing one need an explicit
    // length and have a test of their own.
    const char* cases[] = {
        "",
        "   \n ",
        "{",
        "{\"a\":1,}",           // trailing comma in an object
        "[1,2,]",               // trailing comma in an array
        "{\"a\":1} // note",    // comment
        "/* c */ {}",
        "{\"a\":NaN}",
        "{\"a\":Infinity}",
        "{\"a\":-Infinity}",
        "{\"a\":1} {}",         // something after the root value
        "{\"a\":1} x",
        "{'a':1}",              // single quotes
        "{a:1}",                // bare key
        "{\"a\":01}",           // leading zero
        "{\"a\":+1}",
        "{\"a\":.5}",
        "{\"a\":1.}",
        "{\"a\":\"\\x\"}",      // invalid escape
        "{\"a\":\"\\u12\"}",    // short \u escape
        "\"\\uD800\"",          // unpaired high surrogate
        "\"\\uDC00\"",          // unpaired low surrogate
        "\"\\uD800\\u0041\"",   // high surrogate followed by a non-surrogate
        "\"\xFF\"",             // invalid UTF-8
        "\"\xC3\"",             // truncated UTF-8
        "\"\xED\xA0\x80\"",     // UTF-8 encoded surrogate
        "\"a\nb\"",             // raw control character in a string
        "[1e400]",              // beyond the double range
        "tru",
        "nul",
        "\xEF\xBB\xBF",         // a byte-order mark alone
    };
    for (const char* text : cases) {
        try {
            (void)JsonDocument::Parse(text);
            // Not fatal, so one accepted text does not hide the verdict on the rest of the table.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const JsonError& e) {
            EXPECT_FALSE(std::string(e.what()).empty());
            // nlohmann::json starts its messages with "[json.exception."; finding that here would
            // mean the library's text had leaked through to the user.
            EXPECT_EQ(std::string(e.what()).find("json.exception"), std::string::npos) << e.what();
        }
    }
}

TEST(JsonDocumentTest, ANulByteAnywhereIsNotJson) {
    // The lengths are given because a string built from the pointer alone would stop at the NUL.
    // The first two would then be the valid {"a":1}, so a reader that works on C strings would
    // accept them. A failure prints the size, which differs for each text.
    for (const std::string& text : {std::string("{\"a\":1}\0", 8), std::string("{\"a\":1}\0{\"b\":2}", 15),
                                   std::string("\0{}", 3), std::string("[1,\0 2]", 7), std::string("\"a\0b\"", 5)})
        EXPECT_THROW(JsonDocument::Parse(text), JsonError) << text.size();
}

TEST(JsonDocumentTest, TheMembersAnObjectRepeatsAreNamedFromTheRoot) {
    std::vector<JsonDocument::MemberPath> repeated;
    const JsonValue v = JsonDocument::Parse(
        R"({"a": 1, "b": [{"x": 1, "x": 2}, 5, [], {"y": 1, "y": {"z": 0}}], "a": 2, "c": {"d": {"e": 1, "e": 2, "e": 3}}})",
        repeated);
    // An entry is added when a further occurrence is read: `a` comes after the two inside `b`
    // because its second occurrence follows them, and `e`, present three times, gives two entries.
    // Array positions in a path count from 1.
    EXPECT_EQ(repeated, (std::vector<JsonDocument::MemberPath>{
                            {"b", "1", "x"}, {"b", "4", "y"}, {"a"}, {"c", "d", "e"}, {"c", "d", "e"}}));
    EXPECT_EQ(JsonDocument::PathText(repeated[1]), "b › 4 › y");
    EXPECT_EQ(v["a"].get<int>(), 2);
    // The tree counts from 0, so the element called 4 in the path is index 3 here.
    EXPECT_EQ(v["b"][3]["y"]["z"].get<int>(), 0);
    // Emptied here so the next check does not depend on Parse doing it. In that text `a` appears
    // three times, but each time in a different object, which is no repetition.
    repeated.clear();
    (void)JsonDocument::Parse(R"({"a": [1, {"a": 2}], "b": {"a": 3}})", repeated);
    EXPECT_TRUE(repeated.empty());
}

TEST(JsonDocumentTest, AcceptsRawAndEscapedUtf8AndALeadingByteOrderMark) {
    // The raw bytes and the escape in either hex case must give the same two bytes, and a
    // surrogate pair must join into one four-byte character instead of two three-byte halves.
    EXPECT_EQ(JsonDocument::Parse("\"\xC3\xB1\"").get<std::string>(), "\xC3\xB1");
    EXPECT_EQ(JsonDocument::Parse("\"\\u00F1\"").get<std::string>(), "\xC3\xB1");
    EXPECT_EQ(JsonDocument::Parse("\"\\u00f1\"").get<std::string>(), "\xC3\xB1");
    EXPECT_EQ(JsonDocument::Parse("\"\\uD83D\\uDE00\"").get<std::string>(), "\xF0\x9F\x98\x80");
    EXPECT_EQ(JsonDocument::Parse("\xEF\xBB\xBF{\"a\": 1}")["a"].get<int>(), 1);
    EXPECT_EQ(JsonDocument::Parse(" \t\r\n{ \"a\" :\n[ 1 , 2 ] }\n ")["a"].size(), 2u);
}

TEST(JsonDocumentTest, ARepeatedKeyTakesItsLastValueAtItsFirstPlace) {
    const JsonValue v = JsonDocument::Parse(R"({"Contracts":2,"Other":0,"Contracts":3})");
    ASSERT_EQ(v.size(), 2u);
    // Shows that the tree keeps insertion order: the later 3 replaces the 2 without moving the key
    // behind "Other".
    EXPECT_EQ(v.begin().key(), "Contracts");
    EXPECT_EQ(v["Contracts"].get<int>(), 3);
}

TEST(JsonDocumentTest, NestingIsLimitedTo64Levels) {
    EXPECT_NO_THROW(JsonDocument::Parse(Nested(64)));
    EXPECT_THROW(JsonDocument::Parse(Nested(65)), JsonError);
    // A reader that recursed first and counted afterwards could run out of stack here; the limit
    // has to act on the way down.
    EXPECT_THROW(JsonDocument::Parse(Nested(100000)), JsonError);
    // Brackets inside strings are not nesting.
    EXPECT_NO_THROW(JsonDocument::Parse("[\"" + std::string(200, '[') + "\\\"\"]"));
    // Object, array and object make 3; the brackets inside the string do not close anything.
    EXPECT_EQ(JsonDocument::NestingDepth(R"({"a":[{"b":"]]]"}]})"), 3);
}

TEST(JsonDocumentTest, NumbersKeepTheirTokenKind) {
    // The kind follows from how the number is written, not from its value: 2.0 and 2e0 are floats
    // although whole. Integer fields of records rely on this to refuse them. The last number is
    // 2^32, which no longer fits 32 bits.
    const JsonValue v = JsonDocument::Parse(R"([2, 2.0, 2e0, -0, 4294967296])");
    EXPECT_TRUE(v[0].is_number_integer());
    EXPECT_TRUE(v[1].is_number_float());
    EXPECT_TRUE(v[2].is_number_float());
    EXPECT_TRUE(v[3].is_number_integer());
    EXPECT_EQ(v[4].get<long long>(), 4294967296LL);
}

}  // namespace
