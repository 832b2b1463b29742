/*
 * Checks how records become JSON text and come back, driven by the table of fields that each
 * record type supplies. ToText writes the fields in table order; FromText fills a record by key,
 * refuses values of the wrong kind, and treats absent keys as the table says. ReadRecordLenient
 * starts from a base record instead and keeps its values where the tree has nothing usable. The
 * same table also serves dialogs: it finds fields by key, gets and sets them by kind, and clamps
 * numbers to their range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/Common/Errors.h"
#include "Core/Common/FieldTable.h"
#include "Core/Common/JsonSerializer.h"

using namespace vc::core::common;

namespace {

// The nested record. Its table gives absent keys zero values, and that holds inside an outer
// record that uses defaults: {"RiskReward": 4} reads as 0 contracts, not 5.
struct Leg {
    std::int32_t Contracts = 5;
    double RiskReward = 2.5;
    bool operator==(const Leg&) const = default;
    static const FieldTable<Leg>& Fields();
};

const FieldTable<Leg>& Leg::Fields() {
    // A static local, built on the first call and shared by all later ones, so callers may hold on
    // to the reference.
    static const FieldTable<Leg> table(AbsentKeys::ZeroValue, {
                                                                  FieldTable<Leg>::Member<&Leg::Contracts>("Contracts"),
                                                                  FieldTable<Leg>::Member<&Leg::RiskReward>("RiskReward"),
                                                              });
    return table;
}

// Paired by position with the labels below: "dashed" is stored in the file and "Discontinua" is
// shown. An entry added to one needs its counterpart at the same index in the other.
constexpr std::string_view StyleChoices[] = {"solid", "dashed"};
constexpr std::string_view StyleLabels[] = {"Continua", "Discontinua"};

// Fields of every kind. `Zeroed` reads absent keys as zero values, `Defaulted` as its defaults.
template <AbsentKeys Absent>
struct Sample {
    // The defaults of the plain fields differ from zero, false and empty, so a test can tell which
    // of the two policies filled an absent key.
    std::int32_t Contracts = 7;
    double RiskReward = 1.5;
    // Must be written as 0.1. Widened to double first, it would come out as 0.10000000149011612.
    float Inset = 0.1f;
    bool Enabled = true;
    std::string Color = "#f2cc60";
    // Optional so that null and an empty text stay different; a plain string such as Color turns
    // null into "".
    std::optional<std::string> Note;
    std::optional<Leg> Nested;
    // The list itself and each of its items can be null, which makes null, [] and [null] three
    // different values.
    std::optional<std::vector<std::optional<std::string>>> Tags;
    std::string Style = "solid";

    // Listed in the table as computed: it is written out, but a value found for it when reading is
    // skipped, since there is no member to store it in.
    std::string Label() const { return "x" + std::to_string(Contracts); }
    bool operator==(const Sample&) const = default;

    static const FieldTable<Sample>& Fields() {
        using T = FieldTable<Sample>;
        // The order here is the order of the written text. `template` is needed before Member and
        // Computed because T depends on the class's template parameter.
        static const T table(Absent, {
                                         T::template Member<&Sample::Contracts>("Contracts", {.Label = "Contratos", .Group = "Órdenes", .Minimum = 1, .Maximum = 50}),
                                         T::template Member<&Sample::RiskReward>("RiskReward", {.Label = "Riesgo", .Minimum = 0.26, .Maximum = 3, .Step = 0.05}),
                                         T::template Member<&Sample::Inset>("Inset"),
                                         T::template Member<&Sample::Enabled>("Enabled"),
                                         T::template Member<&Sample::Color>("Color", {.Label = "Color", .TextKind = "color", .Tooltip = "Color de la línea"}),
                                         T::template Member<&Sample::Note>("Note"),
                                         T::template Computed<&Sample::Label>("Label"),
                                         T::template Member<&Sample::Nested>("Nested"),
                                         T::template Member<&Sample::Tags>("Tags"),
                                         T::template Member<&Sample::Style>("Style", {.Label = "Estilo", .Choices = StyleChoices, .ChoiceLabels = StyleLabels}),
                                     });
        return table;
    }
};

using Zeroed = Sample<AbsentKeys::ZeroValue>;
using Defaulted = Sample<AbsentKeys::Default>;

TEST(JsonSerializerTest, WritesEveryFieldInTableOrderInTheIndentedLayout) {
    Zeroed s;
    s.Note.emplace("a\"b");
    s.Nested = Leg{2, 3};
    s.Tags = std::vector<std::optional<std::string>>{"é", std::nullopt};
    EXPECT_EQ(JsonSerializer::ToText(s),
              "{\n"
              "  \"Contracts\": 7,\n"
              "  \"RiskReward\": 1.5,\n"
              "  \"Inset\": 0.1,\n"
              "  \"Enabled\": true,\n"
              "  \"Color\": \"#f2cc60\",\n"
              "  \"Note\": \"a\\u0022b\",\n"
              "  \"Label\": \"x7\",\n"
              "  \"Nested\": {\n"
              "    \"Contracts\": 2,\n"
              "    \"RiskReward\": 3\n"
              "  },\n"
              "  \"Tags\": [\n"
              "    \"\\u00E9\",\n"
              "    null\n"
              "  ],\n"
              "  \"Style\": \"solid\"\n"
              "}");
    // Note and Nested are absent and Tags is present but empty, so the text must show null for the
    // first two and [] for the last.
    Zeroed empty;
    empty.Tags = std::vector<std::optional<std::string>>{};
    EXPECT_EQ(JsonSerializer::ToText(empty, JsonLayout::Compact),
              R"({"Contracts":7,"RiskReward":1.5,"Inset":0.1,"Enabled":true,"Color":"#f2cc60","Note":null,)"
              R"("Label":"x7","Nested":null,"Tags":[],"Style":"solid"})");
    EXPECT_EQ(JsonSerializer::ToText(std::optional<Zeroed>()), "null");
}

TEST(JsonSerializerTest, AWriteWithANonFiniteNumberFailsWithoutText) {
    Zeroed s;
    // JSON has no form for NaN or infinity. The write throws instead of putting null or partial
    // text where a number belongs.
    s.RiskReward = std::nan("");
    EXPECT_THROW((void)JsonSerializer::ToText(s), JsonError);
    // Made valid again so that the next failure can come only from the nested record.
    s.RiskReward = 1;
    s.Nested = Leg{1, INFINITY};
    EXPECT_THROW((void)JsonSerializer::ToText(s), JsonError);
}

TEST(JsonSerializerTest, WrittenRecordsReadBackEqualInBothLayouts) {
    Zeroed s;
    s.Contracts = -3;
    // This sum is 0.30000000000000004, so it survives only if the writer emits all the digits
    // needed. The comparison is exact, with no tolerance, and the same goes for the float below.
    s.RiskReward = 0.1 + 0.2;
    s.Inset = 1.0f / 3.0f;
    s.Enabled = false;
    s.Color = "Línea <a&b>";
    // An empty text, which must not come back as null.
    s.Note = "";
    s.Nested = Leg{1, 1e-7};
    s.Tags = std::vector<std::optional<std::string>>{std::nullopt, "x"};
    for (JsonLayout layout : {JsonLayout::Indented, JsonLayout::Compact}) {
        EXPECT_EQ(JsonSerializer::FromText<Zeroed>(JsonSerializer::ToText(s, layout)), s);
    }
    // Each layout reads the other's text.
    EXPECT_EQ(JsonSerializer::FromText<Zeroed>(JsonSerializer::ToText(s, JsonLayout::Compact)), s);
}

TEST(JsonSerializerTest, AbsentKeysGiveZeroValuesOrDefaultsAsTheTableSays) {
    const Zeroed z = JsonSerializer::FromText<Zeroed>("{}");
    EXPECT_EQ(z.Contracts, 0);
    EXPECT_EQ(z.RiskReward, 0);
    EXPECT_EQ(z.Inset, 0);
    EXPECT_FALSE(z.Enabled);
    EXPECT_EQ(z.Color, "");
    // Empty although it is not one of the declared choices: the strict read checks the kind of a
    // value, not whether it is on the list.
    EXPECT_EQ(z.Style, "");
    EXPECT_FALSE(z.Nested.has_value());
    EXPECT_FALSE(z.Tags.has_value());
    // The same text under the other policy gives back every default.
    EXPECT_EQ(JsonSerializer::FromText<Defaulted>("{}"), Defaulted{});
    EXPECT_EQ(JsonSerializer::FromText<Defaulted>(R"({"Contracts": 9})").RiskReward, 1.5);
    // Keys are case-sensitive: a differently written key is undeclared.
    EXPECT_EQ(JsonSerializer::FromText<Zeroed>(R"({"contracts": 9})").Contracts, 0);
    // A nested record reads by its own table.
    EXPECT_EQ(JsonSerializer::FromText<Defaulted>(R"({"Nested": {"RiskReward": 4}})").Nested, (Leg{0, 4}));
}

TEST(JsonSerializerTest, NullIsAValueForTextsRecordsAndLists) {
    // A key with null is present, so the defaults do not apply: Color becomes empty and not
    // "#f2cc60".
    const Defaulted d = JsonSerializer::FromText<Defaulted>(R"({"Note": null, "Color": null, "Nested": null, "Tags": null})");
    EXPECT_FALSE(d.Note.has_value());
    EXPECT_EQ(d.Color, "");
    EXPECT_FALSE(d.Nested.has_value());
    EXPECT_FALSE(d.Tags.has_value());
    const Defaulted t = JsonSerializer::FromText<Defaulted>(R"({"Tags": [null, "a"]})");
    ASSERT_TRUE(t.Tags.has_value());
    EXPECT_EQ(*t.Tags, (std::vector<std::optional<std::string>>{std::nullopt, "a"}));
    EXPECT_FALSE(JsonSerializer::FromText<std::optional<Defaulted>>("null").has_value());
    // The outer optional is the document and the inner one the item, so [null] is a list with one
    // empty entry and not an empty list.
    const auto list = JsonSerializer::FromText<std::optional<std::vector<std::optional<Leg>>>>("[null]");
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 1u);
    EXPECT_FALSE((*list)[0].has_value());
}

TEST(JsonSerializerTest, UndeclaredAndComputedKeysAreSkippedWhole) {
    // The skipped values hold arrays and objects inside each other; stopping at the first closing
    // bracket would lose Contracts, which comes after them.
    const Zeroed s = JsonSerializer::FromText<Zeroed>(
        R"({"Extra": {"a": [1, {"b": [null, "x"]}], "c": "d"}, "Label": "ignored", "Contracts": 4, "More": [[]]})");
    EXPECT_EQ(s.Contracts, 4);
    // Computed from the 4 just read, so the "ignored" in the text had no effect.
    EXPECT_EQ(s.Label(), "x4");
}

TEST(JsonSerializerTest, ARepeatedKeyTakesItsLastValue) {
    EXPECT_EQ(JsonSerializer::FromText<Zeroed>(R"({"Contracts":2,"Contracts":3})").Contracts, 3);
}

TEST(JsonSerializerTest, ValuesOfTheWrongKindFailTheWholeRead) {
    // 2.0 and 2e0 are refused for their written form although whole. 2147483648 and -2147483649
    // are one step outside 32 bits, and 1e39 fits a double but not the float field. Null is
    // refused here for numbers and booleans, while texts, records and lists accept it.
    const char* rejected[] = {
        R"({"Contracts":"2"})",
        R"({"Contracts":2.0})",
        R"({"Contracts":2e0})",
        R"({"Contracts":2147483648})",
        R"({"Contracts":-2147483649})",
        R"({"Contracts":null})",
        R"({"Contracts":true})",
        R"({"RiskReward":null})",
        R"({"RiskReward":"2"})",
        R"({"Inset":1e39})",
        R"({"Enabled":1})",
        R"({"Enabled":"true"})",
        R"({"Enabled":null})",
        R"({"Color":5})",
        R"({"Note":[]})",
        R"({"Nested":[]})",
        R"({"Nested":{"Contracts":"x"}})",
        R"({"Tags":{}})",
        R"({"Tags":[1]})",
        R"([])",
        R"(5)",
        R"("text")",
    };
    for (const char* text : rejected) {
        EXPECT_THROW((void)JsonSerializer::FromText<Zeroed>(text), JsonError) << text;
        // Having defaults does not soften the read: they replace absent keys, not values of the
        // wrong kind.
        EXPECT_THROW((void)JsonSerializer::FromText<Defaulted>(text), JsonError) << text;
    }
    try {
        (void)JsonSerializer::FromText<Zeroed>(R"({"Contracts":2.5})");
    } catch (const JsonError& e) {
        EXPECT_STREQ(e.what(), "El valor de \"Contracts\" no es un número entero de 32 bits");
    }
}

TEST(JsonSerializerTest, AcceptedNumberForms) {
    EXPECT_EQ(JsonSerializer::FromText<Zeroed>(R"({"RiskReward":2})").RiskReward, 2.0);
    EXPECT_EQ(JsonSerializer::FromText<Zeroed>(R"({"RiskReward":1E-05})").RiskReward, 1e-5);
    // The lowest 32-bit value. Written as long long because 2147483648 without its sign does not
    // fit an int.
    EXPECT_EQ(JsonSerializer::FromText<Zeroed>(R"({"Contracts":-2147483648})").Contracts, -2147483648LL);
    EXPECT_EQ(JsonSerializer::FromText<Zeroed>(R"({"Contracts":-0})").Contracts, 0);
    // The largest finite float, the accepted counterpart of the 1e39 refused above.
    EXPECT_EQ(JsonSerializer::FromText<Zeroed>(R"({"Inset":3.4028235E+38})").Inset, 3.4028235e38f);
}

TEST(JsonSerializerTest, LenientReadKeepsTheBaseForMissingOrMistypedValues) {
    Defaulted base;
    // Differs from the default 7, so the 11 found below can only have come from the base.
    base.Contracts = 11;
    // A text for a number and a 1 for a boolean are mistyped, and each costs only its own field;
    // the usable values beside them are still taken.
    const JsonValue tree = JsonDocument::Parse(R"({"Contracts":"x","RiskReward":0.75,"Enabled":1,"Color":"red"})");
    const Defaulted d = JsonSerializer::ReadRecordLenient(tree, base);
    EXPECT_EQ(d.Contracts, 11);
    EXPECT_EQ(d.RiskReward, 0.75);
    EXPECT_TRUE(d.Enabled);
    EXPECT_EQ(d.Color, "red");
}

TEST(JsonSerializerTest, TheTableCarriesTheDialogInformationAndClampsNumbers) {
    const auto& table = Zeroed::Fields();
    // Ten counts the computed field too.
    ASSERT_EQ(table.Size(), 10u);
    const auto* contracts = table.Find("Contracts");
    ASSERT_NE(contracts, nullptr);
    EXPECT_EQ(contracts->Kind, JsonValueKind::Integer);
    EXPECT_EQ(contracts->Info.Label, "Contratos");
    EXPECT_EQ(contracts->Info.Group, "Órdenes");
    const auto* color = table.Find("Color");
    // The group a field gets when its entry names none.
    EXPECT_EQ(color->Info.Group, "General");
    EXPECT_EQ(color->Info.TextKind, "color");
    EXPECT_EQ(color->Info.Tooltip, "Color de la línea");
    // Infinite bounds mean no limit, so clamping needs no separate case for a field without a
    // range.
    EXPECT_TRUE(std::isinf(color->Info.Minimum));
    EXPECT_EQ(color->Info.Step, 1.0);
    EXPECT_EQ(table.Find("Style")->Info.ChoiceLabels[1], "Discontinua");
    EXPECT_TRUE(table.Find("Label")->Computed);
    // Lookup is case-sensitive like reading, and an unknown key gives a null pointer that the
    // caller has to check.
    EXPECT_EQ(table.Find("color"), nullptr);

    Zeroed s;
    EXPECT_EQ(std::get<std::int32_t>(contracts->Get(s)), 7);
    // Set checks the kind and not the range: 80 is stored although the maximum is 50. Keeping
    // values within bounds is left to Clamped.
    EXPECT_TRUE(contracts->Set(s, FieldValue(std::int32_t{80})));
    EXPECT_FALSE(contracts->Set(s, FieldValue(std::string("x"))));
    // An empty optional is handed over as monostate, which keeps it apart from a present but empty
    // text.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(table.Find("Note")->Get(s)));
    s.RiskReward = std::nan("");
    // The result is a separate record: the 80 stored above comes out as 50 in `c`.
    const Zeroed c = table.Clamped(s);
    EXPECT_EQ(c.Contracts, 50);
    EXPECT_EQ(c.RiskReward, 1.5);  // not finite: the default
    // Now both values are below their minimum, 1 and 0.26, and must be raised to it. A finite
    // number goes to the nearest bound; only one that is not finite falls back to the default.
    s.Contracts = -4;
    s.RiskReward = 0.1;
    EXPECT_EQ(table.Clamped(s).Contracts, 1);
    EXPECT_EQ(table.Clamped(s).RiskReward, 0.26);
}

}  // namespace
