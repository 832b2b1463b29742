/*
 * Holds a table that maps C++ types to what is needed to create, write, read and list the fields
 * of indicator settings. Each record type is captured once by a template, so code that knows the
 * type only at run time can still reach the typed serializer through the entry's functions. Plain
 * value types have entries too, but those carry just a name and a kind. Lookups scan the table by
 * type, and one shared instance serves callers of Default.
 */
#include "Core/IndicatorSettingsJson.h"

#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "Core/Common/Errors.h"
#include "Core/Gamma/GammaLevelsSettings.h"
#include "Core/Indicators/AbsorptionSettings.h"
#include "Core/Indicators/AdrSettings.h"
#include "Core/Indicators/AtrStopSettings.h"
#include "Core/Indicators/BarTimerSettings.h"
#include "Core/Indicators/BigTradesSettings.h"
#include "Core/Indicators/BollingerSettings.h"
#include "Core/Indicators/BosPullbackSettings.h"
#include "Core/Indicators/CrtSettings.h"
#include "Core/Indicators/DeltaDivergenceSettings.h"
#include "Core/Indicators/EaseSettings.h"
#include "Core/Indicators/ElliottSettings.h"
#include "Core/Indicators/FvgSettings.h"
#include "Core/Indicators/InverseFvgSettings.h"
#include "Core/Indicators/KeyCandleSettings.h"
#include "Core/Indicators/MacdSettings.h"
#include "Core/Indicators/MovingAverageSettings.h"
#include "Core/Indicators/ParabolicSarSettings.h"
#include "Core/Indicators/ProfileSettings.h"
#include "Core/Indicators/RangeDetectorSettings.h"
#include "Core/Indicators/RsiSettings.h"
#include "Core/Indicators/SettingsReflection.h"
#include "Core/Indicators/SmcSettings.h"
#include "Core/Indicators/StackedImbalanceSettings.h"
#include "Core/Indicators/StochRsiSettings.h"
#include "Core/Indicators/StochasticSettings.h"
#include "Core/Indicators/StrongObSettings.h"
#include "Core/Indicators/SwingObSettings.h"
#include "Core/Indicators/TradesOnChartSettings.h"
#include "Core/Indicators/TrappedTradersSettings.h"
#include "Core/Indicators/ValhallaSettings.h"
#include "Core/Indicators/VwapSettings.h"
#include "Core/RangeStrategy/RangeStrategySettings.h"

namespace vc::core {

using common::JsonValueKind;
using indicators::IndicatorSettings;

namespace {

// Builds the entry for one settings record. The lambdas capture nothing; R is fixed in each of
// them at compile time, which is how the static type survives behind a uniform entry. The settings
// given to Write should hold the same R as the entry's Type, because it asks for them as R.
template <indicators::SettingsRecord R>
IndicatorSettingsType Record() {
    return {
        .Name = R::TypeName,
        .Type = typeid(R),
        .Kind = JsonValueKind::Record,
        .Default = [] { return IndicatorSettings(R{}); },
        .Write = [](common::JsonWriter& w,
                    const IndicatorSettings& s) { common::JsonSerializer::WriteRecord(w, s.As<R>()); },
        .Read =
            [](const common::JsonValue& object) {
                return IndicatorSettings(common::JsonSerializer::FromTree<R>(object));
            },
        .Fields = [] { return indicators::SettingsReflection::FieldsOf<R>(); },
    };
}

// Sets only the name, type and kind; the function members keep their defaults. That is why
// RequireRecord turns such entries away before a caller can use them as records.
template <class T>
IndicatorSettingsType Scalar(std::string_view name, JsonValueKind kind) {
    return {.Name = name, .Type = typeid(T), .Kind = kind};
}

}  // namespace

const IndicatorSettingsJson& IndicatorSettingsJson::Default() {
    // Built on the first call and shared afterwards; the language makes this initialisation run
    // once even when several threads arrive together.
    static const IndicatorSettingsJson context;
    return context;
}

// A settings type has to be listed here to be found: without its Record line GetTypeInfo returns
// null and RequireRecord throws. Text is registered as an optional string, so looking up plain
// std::string finds nothing, and float and double have separate entries with different kinds.
IndicatorSettingsJson::IndicatorSettingsJson()
    : types_{
          Record<gamma::GammaLevelsSettings>(),
          Record<indicators::AbsorptionSettings>(),
          Record<indicators::AdrSettings>(),
          Record<indicators::AtrStopSettings>(),
          Record<indicators::BarTimerSettings>(),
          Record<indicators::BigTradesSettings>(),
          Record<indicators::BollingerSettings>(),
          Record<indicators::BosPullbackSettings>(),
          Record<indicators::CrtSettings>(),
          Record<indicators::DeltaDivergenceSettings>(),
          Record<indicators::EaseSettings>(),
          Record<indicators::ElliottSettings>(),
          Record<indicators::FvgSettings>(),
          Record<indicators::InverseFvgSettings>(),
          Record<indicators::KeyCandleSettings>(),
          Record<indicators::MacdSettings>(),
          Record<indicators::MovingAverageSettings>(),
          Record<indicators::ParabolicSarSettings>(),
          Record<indicators::ProfileSettings>(),
          Record<indicators::RangeDetectorSettings>(),
          Record<indicators::RsiSettings>(),
          Record<indicators::SmcSettings>(),
          Record<indicators::StackedImbalanceSettings>(),
          Record<indicators::StochasticSettings>(),
          Record<indicators::StochRsiSettings>(),
          Record<indicators::StrongObSettings>(),
          Record<indicators::SwingObSettings>(),
          Record<indicators::TradesOnChartSettings>(),
          Record<indicators::TrappedTradersSettings>(),
          Record<indicators::ValhallaSettings>(),
          Record<indicators::VwapSettings>(),
          Record<rangestrategy::RangeStrategySettings>(),
          Scalar<bool>("Boolean", JsonValueKind::Boolean),
          Scalar<double>("Double", JsonValueKind::Number),
          Scalar<float>("Single", JsonValueKind::Single),
          Scalar<std::int32_t>("Int32", JsonValueKind::Integer),
          Scalar<std::optional<std::string>>("String", JsonValueKind::String),
      } {}

// Compares exact types, so a base class or a convertible type does not match. The pointer refers
// to an entry inside types_: the caller does not own it and must not keep it beyond this object's
// life.
const IndicatorSettingsType* IndicatorSettingsJson::GetTypeInfo(std::type_index type) const noexcept {
    for (const IndicatorSettingsType& t : types_)
        if (t.Type == type) return &t;
    return nullptr;
}

// The variant for callers that cannot go on without a record. A type that is absent and one
// registered as a scalar, such as bool, end in the same error. The lookup uses type alone; name
// serves only the message.
const IndicatorSettingsType& IndicatorSettingsJson::RequireRecord(std::type_index type, std::string_view name) const {
    const IndicatorSettingsType* t = GetTypeInfo(type);
    // The null test has to come first, as IsRecord is called through the pointer.
    if (!t || !t->IsRecord())
        throw common::InvalidOperationError(fmt::format("Los ajustes {} no estan en IndicatorSettingsJson", name));
    return *t;
}

}  // namespace vc::core
