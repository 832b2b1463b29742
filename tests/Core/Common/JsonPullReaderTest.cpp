/*
 * Holds the pull reader to the verdicts of JsonDocument: both must accept the same texts, refuse
 * the same texts and yield equal trees. The caller drives the reader in the order of the text,
 * opening a container, asking for the next member or element until there is none, and consuming
 * each value exactly once by reading or skipping it. Finish comes last and checks that nothing
 * follows the root. The helpers turn a JsonError into an empty result or false, so that verdicts
 * can be compared.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/Common/Errors.h"
#include "Core/Common/JsonDocument.h"
#include "Core/Common/JsonPullReader.h"
#include "Support/JsonMutation.h"

namespace json_pull_reader_test {

using namespace vc::core::common;

namespace {

// The whole text read through the pull reader into a tree, the way JsonDocument builds one.
JsonValue Tree(JsonPullReader& r) {
    using Kind = JsonPullReader::Kind;
    // Peek only looks; the value is still there for the Begin or Read call of its branch. The
    // recursion stays shallow because the reader refuses nesting beyond 64 levels.
    switch (r.Peek()) {
        case Kind::Object: {
            JsonValue object = JsonValue::object();
            // Local to each call, since nested objects read keys of their own. Storing through
            // object[key] gives a repeated key its last value at its first place, as JsonDocument
            // does; appending would make the trees differ.
            std::string key;
            r.BeginObject();
            while (r.NextMember(key)) object[key] = Tree(r);
            return object;
        }
        case Kind::Array: {
            JsonValue array = JsonValue::array();
            r.BeginArray();
            while (r.NextElement()) array.push_back(Tree(r));
            return array;
        }
        case Kind::String: {
            std::string s;
            r.ReadString(s);
            return s;
        }
        case Kind::Number: {
            // Integer is set only for a whole number written without fraction or exponent that
            // fits. Keeping the two apart gives the tree the same number kinds as JsonDocument's.
            const JsonPullReader::Number n = r.ReadNumber();
            return n.Integer ? JsonValue(*n.Integer) : JsonValue(n.Value);
        }
        case Kind::Boolean: return r.ReadBoolean();
        case Kind::Null: r.ReadNull(); return nullptr;
    }
    // Every kind returns inside the switch; this satisfies the compiler for a value outside the
    // enumeration.
    return nullptr;
}

std::optional<JsonValue> ReadAll(const std::string& text) {
    try {
        JsonPullReader r(text);
        JsonValue tree = Tree(r);
        // Without this call {"a":1} x would pass, because the tree is complete before the trailing
        // text is looked at.
        r.Finish();
        return tree;
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

// Skipping goes through the text without building values, and it must be just as strict: otherwise
// damage in an ignored member would go unnoticed.
bool SkipsAll(const std::string& text) {
    try {
        JsonPullReader r(text);
        r.SkipValue();
        r.Finish();
        return true;
    } catch (const JsonError&) {
        return false;
    }
}

std::optional<JsonValue> Document(const std::string& text) {
    try {
        return JsonDocument::Parse(text);
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

TEST(JsonPullReaderTest, ReadsValuesByKindAndSkipsWhatItIsNotAskedFor) {
    // The calls below follow this text step by step. A true from NextMember or NextElement obliges
    // the caller to consume one value before asking again; a false closes the container and
    // returns to the one around it.
    JsonPullReader r("\xEF\xBB\xBF { \"a\" : [1, -2.5e3, true, null], \"b\": {\"c\": \"\\u00f1\\uD83D\\uDE00\"}, \"n\": 12 }");
    std::string key;
    r.BeginObject();
    ASSERT_TRUE(r.NextMember(key));
    EXPECT_EQ(key, "a");
    r.BeginArray();
    ASSERT_TRUE(r.NextElement());
    const auto one = r.ReadNumber();
    EXPECT_EQ(one.Integer, 1);
    ASSERT_TRUE(r.NextElement());
    const auto big = r.ReadNumber();
    // Whole in value, as -2.5e3 is -2500, but written with an exponent and so not an integer.
    EXPECT_FALSE(big.Integer);
    EXPECT_EQ(big.Value, -2500);
    ASSERT_TRUE(r.NextElement());
    EXPECT_TRUE(r.ReadBoolean());
    ASSERT_TRUE(r.NextElement());
    EXPECT_EQ(r.Peek(), JsonPullReader::Kind::Null);
    r.ReadNull();
    EXPECT_FALSE(r.NextElement());
    ASSERT_TRUE(r.NextMember(key));
    EXPECT_EQ(key, "b");
    // Takes the nested object in one step, so the next member asked for is `n` and not `c`.
    r.SkipValue();
    ASSERT_TRUE(r.NextMember(key));
    EXPECT_EQ(r.ReadNumber().Integer, 12);
    EXPECT_FALSE(r.NextMember(key));
    r.Finish();

    EXPECT_EQ(*ReadAll("\"\\u00f1\\uD83D\\uDE00\\/\\b\""), "\xC3\xB1\xF0\x9F\x98\x80/\b");
    // Too small for a double becomes 0 and is accepted, whereas 1e400, too large, is refused in
    // the table below.
    EXPECT_EQ(ReadAll("1e-400")->get<double>(), 0);
    // Twenty nines exceed 64 bits; the number is kept as a double instead of being refused.
    EXPECT_FALSE(ReadAll("99999999999999999999")->is_number_integer());
}

// The rejection table of the JsonDocument tests, and the same verdicts on damaged journal files.
TEST(JsonPullReaderTest, AcceptsAndRejectsExactlyWhatTheDocumentReaderDoes) {
    const std::string nested64 = std::string(64, '[') + std::string(64, ']');
    const std::string nested65 = std::string(65, '[') + std::string(65, ']');
    const char* rejected[] = {
        "", "   \n ", "{", "{\"a\":1,}", "[1,2,]", "{\"a\":1} // note", "/* c */ {}", "{\"a\":NaN}",
        "{\"a\":Infinity}", "{\"a\":-Infinity}", "{\"a\":1} {}", "{\"a\":1} x", "{'a':1}", "{a:1}",
        "{\"a\":01}", "{\"a\":+1}", "{\"a\":.5}", "{\"a\":1.}", "{\"a\":\"\\x\"}", "{\"a\":\"\\u12\"}",
        "\"\\uD800\"", "\"\\uDC00\"", "\"\\uD800\\u0041\"", "\"\xFF\"", "\"\xC3\"", "\"\xED\xA0\x80\"",
        "\"a\nb\"", "[1e400]", "tru", "nul", "\xEF\xBB\xBF", "[,1]", "{,}", "[1}", "{\"a\" 1}", "-", "1e", "[1 2]",
    };
    for (const char* text : rejected) {
        EXPECT_FALSE(ReadAll(text)) << text;
        // Skipped as well as read, since the two go through different calls.
        EXPECT_FALSE(SkipsAll(text)) << text;
    }
    EXPECT_TRUE(ReadAll(nested64));
    EXPECT_FALSE(ReadAll(nested65));

    // The second seed combines a byte-order mark, a repeated key and a raw two-byte name, which
    // are the places where two readers could most easily disagree.
    const std::vector<std::string> seeds = {
        R"({"trades": [{"symbol": "ES", "traded_symbol": "MES", "is_buy": true, "quantity": 2,
            "entry_time": 1700000000.125, "entry_price": 5000.25, "exit_time": 1.7E+9, "exit_price": -0.0,
            "tick_size": 0.25, "point_value": 5, "is_real": false, "account": "Cuenta \u00e9 \ud83d\ude00"}],
          "executions": ["a", null, "b\"c"], "positions": {"1|ES|DU": [-3, 1e-7, 17], "0|MES": []}})",
        "\xEF\xBB\xBF{\"a\": {\"a\": 1, \"a\": [2]}, \"\xC3\xB1\": false}",
    };
    std::mt19937 rng(27);
    int accepted = 0;
    for (int i = 0; i < 4000; ++i) {
        bool truncated = false;
        // The first two rounds take the seeds undamaged. Whether a mutation cut the text is
        // ignored here, because JsonDocument gives the expected verdict.
        const std::string text = i < 2 ? seeds[static_cast<std::size_t>(i)]
                                       : vc::test::MutateJson(seeds[static_cast<std::size_t>(i) % 2], rng, truncated);
        const std::optional<JsonValue> expected = Document(text);
        const std::optional<JsonValue> actual = ReadAll(text);
        // Fatal, as the comparison below dereferences both results and relies on their being
        // present together.
        ASSERT_EQ(expected.has_value(), actual.has_value()) << text;
        EXPECT_EQ(SkipsAll(text), expected.has_value()) << text;
        if (expected) {
            ++accepted;
            EXPECT_EQ(*actual, *expected) << text;
        }
    }
    // Trees are compared only for accepted texts, so a run that refused nearly everything would
    // prove little about the values.
    EXPECT_GT(accepted, 100);
}

}  // namespace

}  // namespace json_pull_reader_test
