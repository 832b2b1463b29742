/*
 * Pins down the exact text JsonWriter produces and the calls it refuses. NumberText, SingleText
 * and AppendEscaped are tried alone on tables of values, while the layout tests drive a writer
 * through Begin, Key, value and End calls and collect the text with Take. Write covers the other
 * route, from a parsed JsonValue tree straight to text. JsonDocument::Parse serves to read escaped
 * text back and to build that tree. Non-finite numbers and calls out of order must raise
 * JsonError.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "Core/Common/Errors.h"
#include "Core/Common/JsonDocument.h"
#include "Core/Common/JsonWriter.h"

using namespace vc::core::common;

namespace {

// The rows sit on both sides of the change of notation: 1e16 is still written out in full and 1e17
// turns to 1E+17, while 0.0001 stays plain and 0.00001 becomes 1E-05. The exponent carries its
// sign and at least two digits. Negative zero keeps its minus, and a whole number gets no decimal
// point.
TEST(JsonWriterTest, NumbersTakeTheShortestFormWithPlainOrScientificNotation) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {2000, "2000"},
        {0.25, "0.25"},
        {0.1, "0.1"},
        {1e16, "10000000000000000"},
        {1e17, "1E+17"},
        {0.0001, "0.0001"},
        {0.00001, "1E-05"},
        {1.5e-7, "1.5E-07"},
        {1.2345678901234568e17, "1.2345678901234568E+17"},
        {0.0, "0"},
        {-0.0, "-0"},
        {-3.75, "-3.75"},
        {5012.25, "5012.25"},
        {123456789012345680.0, "1.2345678901234568E+17"},
        {1.7976931348623157e308, "1.7976931348623157E+308"},
        {5e-324, "5E-324"},
        {0.3333333333333333, "0.3333333333333333"},
        {100, "100"},
    };
    for (const auto& c : cases) EXPECT_EQ(JsonWriter::NumberText(c.value), c.text) << c.value;
}

// A float widened to double first would show the digits of the double, 0.10000000149011612 for
// 0.1f, so the digits must be found in single precision. The change to scientific notation also
// comes earlier here: 1e8f is plain and 1e9f is not.
TEST(JsonWriterTest, SinglePrecisionNumbersUseTheirOwnShortestDigits) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.1f, "0.1"}, {1e8f, "100000000"}, {1e9f, "1E+09"}, {2.5f, "2.5"}, {-0.0f, "-0"}, {1.0f / 3.0f, "0.33333334"},
    };
    for (const auto& c : cases) EXPECT_EQ(JsonWriter::SingleText(c.value), c.text) << c.value;
}

TEST(JsonWriterTest, NonFiniteNumbersCannotBeWritten) {
    for (double v : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        JsonWriter w(JsonLayout::Compact);
        w.BeginObject();
        // The key goes in first because a value without one inside an object throws JsonError too,
        // and the check would then pass for the wrong reason.
        w.Key("RiskReward");
        EXPECT_THROW(w.Number(v), JsonError);
    }
    EXPECT_THROW(JsonWriter::SingleText(std::numeric_limits<float>::quiet_NaN()), JsonError);
}

TEST(JsonWriterTest, StringsEscapeControlHtmlSensitiveAndNonAsciiCharacters) {
    const struct {
        const char* text;
        const char* json;
    } cases[] = {
        {"a\"b", R"("a\u0022b")"},
        {"\xC3\xA9", R"("\u00E9")"},                 // é
        {"\xC3\xB1", R"("\u00F1")"},                 // ñ
        {"\n", R"("\n")"},
        {"\b\t\f\r", R"("\b\t\f\r")"},
        {"a\\b", R"("a\\b")"},
        {"&'+<>`", R"("\u0026\u0027\u002B\u003C\u003E\u0060")"},
        {"\x01\x1F\x7F", R"("\u0001\u001F\u007F")"},
        {"\xE2\x82\xAC", R"("\u20AC")"},             // €
        {"\xF0\x9F\x98\x80", R"("\uD83D\uDE00")"},   // outside the BMP: two escaped units
        {"\xFF" "x", R"("\uFFFDx")"},                // not UTF-8
        {"\xC0\xAF", R"("\uFFFD\uFFFD")"},           // overlong form
        {"\xED\xA0\x80", R"("\uFFFD\uFFFD\uFFFD")"}, // an encoded surrogate
        {"ES M5 #f2cc60 ~!@$%^*()_=-{}[]|:;?,./", R"("ES M5 #f2cc60 ~!@$%^*()_=-{}[]|:;?,./")"},
    };
    for (const auto& c : cases) {
        // AppendEscaped adds to what the string already holds, surrounding quotes included, so
        // each row needs an empty one.
        std::string out;
        JsonWriter::AppendEscaped(out, c.text);
        EXPECT_EQ(out, c.json) << c.text;
    }
}

TEST(JsonWriterTest, EscapedTextReadsBackUnchanged) {
    const std::string text = "Línea de tendencia <\"á\"> & 'b' + `c` \xF0\x9F\x98\x80 \t\n";
    std::string json;
    JsonWriter::AppendEscaped(json, text);
    // The quotes AppendEscaped writes make the result a complete JSON document, which is why it
    // can be parsed as it is.
    EXPECT_EQ(JsonDocument::Parse(json).get<std::string>(), text);
}

TEST(JsonWriterTest, IndentedLayoutPutsEveryMemberOnItsOwnLineWithoutAFinalLineFeed) {
    JsonWriter w;
    w.BeginObject();
    w.Key("A");
    w.Integer(-3);
    w.Key("List");
    w.BeginArray();
    w.Number(0.5);
    w.BeginObject();
    w.Key("B");
    w.Boolean(false);
    w.EndObject();
    w.EndArray();
    // An empty array or object stays on one line as [] or {}, with no line break between its
    // brackets.
    w.Key("Empty");
    w.BeginArray();
    w.EndArray();
    w.Key("None");
    w.Null();
    w.Key("Obj");
    w.BeginObject();
    w.EndObject();
    w.EndObject();
    // Take comes after the outermost EndObject, since it throws while a container is still open.
    EXPECT_EQ(w.Take(),
              "{\n"
              "  \"A\": -3,\n"
              "  \"List\": [\n"
              "    0.5,\n"
              "    {\n"
              "      \"B\": false\n"
              "    }\n"
              "  ],\n"
              "  \"Empty\": [],\n"
              "  \"None\": null,\n"
              "  \"Obj\": {}\n"
              "}");
}

TEST(JsonWriterTest, CompactLayoutHasNoWhiteSpace) {
    JsonWriter w(JsonLayout::Compact);
    w.BeginObject();
    w.Key("OpenContracts");
    w.Integer(1);
    w.Key("AppliedExecutions");
    w.BeginArray();
    w.String("x");
    w.EndArray();
    w.EndObject();
    EXPECT_EQ(w.Take(), R"({"OpenContracts":1,"AppliedExecutions":["x"]})");
}

// Member order must survive both parsing and writing, so z stays ahead of a. Numbers are written
// anew and not copied from the source: 1.0 becomes 1 and 2.50 becomes 2.5. The big member is 2^64
// - 1, which fits neither a signed 64-bit integer nor a double exactly, so it has to travel as an
// unsigned integer.
TEST(JsonWriterTest, ATreeIsWrittenInItsMemberOrderWithTheSameForms) {
    const JsonValue tree = JsonDocument::Parse(R"({"z": 1.0, "a": [true, "é"], "m": 2.50, "big": 18446744073709551615})");
    EXPECT_EQ(JsonWriter::Write(tree, JsonLayout::Compact), R"({"z":1,"a":[true,"\u00E9"],"m":2.5,"big":18446744073709551615})");
    EXPECT_EQ(JsonWriter::Write(JsonValue(nullptr)), "null");
}

// Three broken sequences, each on a fresh writer so that one error cannot cause the next: taking
// the text with an array open, a value in an object without its key, and a second value at the
// root.
TEST(JsonWriterTest, MisusedWriterFailsInsteadOfWritingBrokenText) {
    JsonWriter open;
    open.BeginArray();
    EXPECT_THROW(open.Take(), JsonError);
    JsonWriter keyless;
    keyless.BeginObject();
    EXPECT_THROW(keyless.Integer(1), JsonError);
    JsonWriter twoRoots;
    twoRoots.Integer(1);
    EXPECT_THROW(twoRoots.Integer(2), JsonError);
}

}  // namespace
