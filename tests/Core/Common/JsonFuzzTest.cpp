/*
 * Feeds 6000 damaged JSON texts to the record reader and expects each to be either read or refused
 * with a JsonError, with no other exception and no crash. The seeds are two serialized records and
 * two handwritten texts, and they are mutated by a generator with a fixed seed so that a run can
 * be repeated. A text known to be cut short must be refused. Counts at the end make sure that
 * enough inputs were really damaged.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/Common/Errors.h"
#include "Core/Common/FieldTable.h"
#include "Core/Common/JsonSerializer.h"
#include "Support/JsonMutation.h"

using namespace vc::core::common;

namespace {

// Its table uses defaults for absent keys while Doc's uses zero values, so a single document takes
// the reader through both policies.
struct Point {
    std::int32_t Bars = 3;
    double Price = 1.5;
    bool operator==(const Point&) const = default;
    static const FieldTable<Point>& Fields() {
        static const FieldTable<Point> t(AbsentKeys::Default, {FieldTable<Point>::Member<&Point::Bars>("Bars"),
                                                               FieldTable<Point>::Member<&Point::Price>("Price")});
        return t;
    }
};

// Has fields of many kinds, including an optional list of optional records, so a mutation can land
// in the different conversions as well as in the syntax.
struct Doc {
    std::int32_t Count = 1;
    double Ratio = 0.5;
    float Inset = 2;
    bool On = true;
    std::string Name = "ES";
    std::optional<Point> Anchor;
    std::optional<std::vector<std::optional<Point>>> Points;
    std::vector<std::string> Names;
    static const FieldTable<Doc>& Fields() {
        using T = FieldTable<Doc>;
        static const T t(AbsentKeys::ZeroValue, {T::Member<&Doc::Count>("Count"), T::Member<&Doc::Ratio>("Ratio"),
                                                 T::Member<&Doc::Inset>("Inset"), T::Member<&Doc::On>("On"),
                                                 T::Member<&Doc::Name>("Name"), T::Member<&Doc::Anchor>("Anchor"),
                                                 T::Member<&Doc::Points>("Points"), T::Member<&Doc::Names>("Names")});
        return t;
    }
};

std::vector<std::string> Seeds() {
    Doc d;
    d.Anchor = Point{7, 5012.25};
    d.Points = std::vector<std::optional<Point>>{Point{}, std::nullopt, Point{1, -0.25}};
    d.Names = {"Línea", "a\"b", "\xF0\x9F\x98\x80"};
    // The handwritten texts add what the writer does not produce from `d`: an undeclared member to
    // be skipped, lower-case escapes, exponents, a byte-order mark and raw UTF-8.
    return {
        JsonSerializer::ToText(d),
        JsonSerializer::ToText(d, JsonLayout::Compact),
        R"({"Count": 2, "Extra": {"a": [1, 2.5e-3, true, false, null, "\u00e9\ud83d\ude00"]}, "Name": "x\n\t"})",
        "\xEF\xBB\xBF{\"Ratio\": -1E+17, \"Names\": [\"\xC3\xB1\"]}",
    };
}

TEST(JsonFuzzTest, MalformedAndMutatedDocumentsAreRejectedWithAnErrorNeverACrash) {
    const std::vector<std::string> seeds = Seeds();
    // Fatal, because a seed that was already malformed would make every refusal below meaningless.
    for (const std::string& seed : seeds) ASSERT_NO_THROW((void)JsonDocument::Parse(seed)) << seed;

    std::mt19937 rng(20241216);
    int rejected = 0;
    int truncations = 0;
    constexpr int Inputs = 6000;
    for (int i = 0; i < Inputs; ++i) {
        bool truncated = false;
        const std::string& seed = seeds[static_cast<size_t>(i) % seeds.size()];
        std::string text = vc::test::MutateJson(seed, rng, truncated);
        // Every tenth input drops its mutation and becomes a plain prefix of the seed. The
        // remainder runs from 0 to size - 2, so the length is at least 1 and never the whole: for
        // a 50-byte seed and i = 10, 79190 % 49 is 6, which gives 7 bytes.
        if (i % 10 == 0 && text.size() > 2) {  // a prefix of an object document is never whole
            text = seed.substr(0, 1 + (static_cast<size_t>(i) * 7919) % (seed.size() - 1));
            truncated = true;
        }
        bool failed = false;
        try {
            (void)JsonSerializer::FromText<Doc>(text);
        } catch (const JsonError& e) {
            failed = true;
            const std::string message = e.what();
            EXPECT_FALSE(message.empty());
            // A prefix test: messages are Spanish sentences that begin this way, so another
            // wording would point to an error that was passed on untranslated.
            EXPECT_TRUE(message.rfind("El ", 0) == 0) << message;
        } catch (const std::exception& e) {
            // Callers that handle JsonError would miss another type, so it counts as a failure
            // even though the text was refused.
            ADD_FAILURE() << "unexpected error kind: " << e.what() << " for: " << text;
        }
        if (truncated) {
            ++truncations;
            EXPECT_TRUE(failed) << "a truncated document was accepted: " << text;
        }
        rejected += failed ? 1 : 0;
    }
    // The floor is 300, and the prefixes alone can supply up to 600. The next one requires more
    // than 3000 refusals, so a mutator that hardly changes anything fails the test instead of
    // passing quietly.
    EXPECT_GT(truncations, Inputs / 20);
    EXPECT_GT(rejected, Inputs / 2);
}

}  // namespace
