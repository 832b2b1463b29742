/*
 * Checks the field lists that describe settings records: each SettingField carries a name, a kind
 * and a label with limits or choices, and can read or replace its member in an IndicatorSettings
 * value. FieldsOf gives the list by template type or by typeid, and Summary turns a list into one
 * line of text. Many checks pick a field by its position, so the declaration order of the records
 * matters here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Core/Common/Errors.h"
#include "Core/Indicators/Averages/MovingAverageSettings.h"
#include "Core/Indicators/Classic/BarTimerSettings.h"
#include "Core/Indicators/Framework/SettingsReflection.h"
#include "Core/Indicators/Structure/CrtSettings.h"
#include "Core/Indicators/Structure/SmcSettings.h"

using namespace vc::core::indicators;
using vc::core::common::FieldValue;
using vc::core::common::JsonValueKind;

namespace {

std::vector<std::string> Names(const std::vector<SettingField>& fields) {
    std::vector<std::string> names;
    for (const SettingField& f : fields) names.emplace_back(f.Name());
    return names;
}

TEST(SettingsReflectionTest, TheMovingAverageSettingsHaveSixFieldsInDeclarationOrder) {
    const auto fields = SettingsReflection::FieldsOf<MovingAverageSettings>();
    EXPECT_EQ(Names(fields), (std::vector<std::string>{"Period", "ColorByDirection", "RisingColor", "FallingColor",
                                                       "Color", "LineWidth"}));
    const SettingAttribute& period = fields[0].Info();
    EXPECT_EQ(period.Label, "Periodo");
    EXPECT_EQ(period.Group, "Media");
    EXPECT_EQ(period.Minimum, 1);
    EXPECT_EQ(period.Maximum, 1000);
    EXPECT_EQ(fields[0].Kind(), JsonValueKind::Integer);
    EXPECT_EQ(fields[2].Info().TextKind, "color");
    EXPECT_EQ(fields[4].Info().Label, "Color fijo (si no se colorea por direccion)");
    // The same list through the type.
    EXPECT_EQ(SettingsReflection::FieldsOf(typeid(MovingAverageSettings)), fields);
}

TEST(SettingsReflectionTest, AnAttributeWithOnlyALabelAndAGroupHasOpenLimits) {
    // Copied by value because the field list is a temporary that is gone after this statement; a
    // reference into it must not be kept.
    const SettingAttribute flag = SettingsReflection::FieldsOf<MovingAverageSettings>()[1].Info();
    EXPECT_EQ(flag.Label, "Colorear segun suba o baje");
    EXPECT_EQ(flag.Group, "Visual");
    // Without stated limits the range runs from minus to plus infinity; the sign is tested as well
    // because isinf accepts both.
    EXPECT_TRUE(std::isinf(flag.Minimum) && flag.Minimum < 0);
    EXPECT_TRUE(std::isinf(flag.Maximum) && flag.Maximum > 0);
    EXPECT_EQ(flag.Step, 1.0);
    EXPECT_TRUE(flag.TextKind.empty());
    EXPECT_TRUE(flag.Choices.empty());
    EXPECT_TRUE(flag.Tooltip.empty());
}

TEST(SettingsReflectionTest, PropertiesWithoutALabelHaveNoRow) {
    const auto fields = SettingsReflection::FieldsOf<BarTimerSettings>();
    EXPECT_EQ(fields.size(), 6u);  // BottomInset is carried in the file only
    EXPECT_EQ(Names(fields).back(), "ProgressColor");
    // A type without settings gives an empty list and no exception.
    EXPECT_TRUE(SettingsReflection::FieldsOf(typeid(int)).empty());
}

TEST(SettingsReflectionTest, ChoicesAndTheirLabelsGoTogether) {
    const auto fields = SettingsReflection::FieldsOf<SmcSettings>();
    const SettingAttribute& swingShow = fields[4].Info();
    ASSERT_EQ(fields[4].Name(), "SwingShow");
    ASSERT_EQ(swingShow.Choices.size(), 3u);
    EXPECT_EQ(swingShow.Choices[1], "bos");
    // Choices and ChoiceLabels are matched by position, so both must change together: index 1 is
    // the stored value bos and its label Solo BOS.
    EXPECT_EQ(swingShow.ChoiceLabels[1], "Solo BOS");
}

TEST(SettingsReflectionTest, TheSummaryNamesSixLabelsAndCountsTheRest) {
    // There are exactly six fields, so the line ends without a count of further ones.
    EXPECT_EQ(SettingsReflection::Summary(SettingsReflection::FieldsOf<MovingAverageSettings>()),
              "Ajustes: Periodo, Colorear segun suba o baje, Color si sube, Color si baja, Color fijo (si no se "
              "colorea por direccion), Grosor de la linea");
    const std::string crt = SettingsReflection::Summary(SettingsReflection::FieldsOf<CrtSettings>());
    EXPECT_EQ(crt.rfind("Ajustes: Velas hacia atrás, ", 0), 0u) << crt;
    // Six labels are named and 5 more counted, which makes 11 labelled fields.
    EXPECT_TRUE(crt.ends_with(", Mostrar patrones pendientes de confirmar y 5 más")) << crt;
    EXPECT_EQ(SettingsReflection::Summary({}), "Ajustes: ");
}

TEST(SettingsReflectionTest, FieldsReadAndSetTheirPropertyOnSettingsObjects) {
    const auto fields = SettingsReflection::FieldsOf<MovingAverageSettings>();
    const IndicatorSettings defaults = MovingAverageSettings{};
    EXPECT_EQ(std::get<std::int32_t>(fields[0].Get(defaults)), 20);
    EXPECT_EQ(std::get<std::string>(fields[2].Get(defaults)), "#ff2f81f7");

    // With returns a changed copy; the defaults object keeps its 20.
    const IndicatorSettings changed = fields[0].With(defaults, FieldValue(std::int32_t{34}));
    EXPECT_EQ(changed.As<MovingAverageSettings>().Period, 34);
    EXPECT_EQ(defaults.As<MovingAverageSettings>().Period, 20);
    // An empty FieldValue stands for null and clears an optional text.
    EXPECT_FALSE(fields[4].With(defaults, FieldValue()).As<MovingAverageSettings>().Color.has_value());

    // The value must already have the member's type: the text 34 is not parsed into a number. Get
    // likewise refuses settings of another record.
    EXPECT_THROW((void)fields[0].With(defaults, FieldValue(std::string("34"))), vc::core::common::InvalidCastError);
    EXPECT_THROW((void)fields[0].Get(CrtSettings{}), vc::core::common::InvalidCastError);
}

}  // namespace
