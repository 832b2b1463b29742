/*
 * Holds the table of types that settings JSON can serve and looks them up by C++ type. Each record
 * entry carries functions bound to its record type, so code that has only a type-erased
 * IndicatorSettings can still default, write or read it. Scalar entries carry no functions.
 * Default builds the table through the private constructor and hands out the same object from then
 * on. A settings record left out of the table makes RequireRecord throw, and the Write and Read
 * templates call that first.
 */
#include "Core/Indicators/Framework/IndicatorSettingsJson.h"

#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "Core/Common/Errors.h"
#include "Core/Common/StoredValues.h"
#include "Core/Gamma/GammaLevelsSettings.h"
#include "Core/Indicators/Averages/MovingAverageSettings.h"
#include "Core/Indicators/Classic/AdrSettings.h"
#include "Core/Indicators/Classic/AtrStopSettings.h"
#include "Core/Indicators/Classic/BarTimerSettings.h"
#include "Core/Indicators/Classic/BollingerSettings.h"
#include "Core/Indicators/Classic/MacdSettings.h"
#include "Core/Indicators/Classic/ParabolicSarSettings.h"
#include "Core/Indicators/Classic/RsiSettings.h"
#include "Core/Indicators/Classic/StochRsiSettings.h"
#include "Core/Indicators/Classic/StochasticSettings.h"
#include "Core/Indicators/Classic/TradesOnChartSettings.h"
#include "Core/Indicators/Framework/SettingsReflection.h"
#include "Core/Indicators/OrderFlow/AbsorptionSettings.h"
#include "Core/Indicators/OrderFlow/BigTradesSettings.h"
#include "Core/Indicators/OrderFlow/DeltaDivergenceSettings.h"
#include "Core/Indicators/OrderFlow/EaseSettings.h"
#include "Core/Indicators/OrderFlow/StackedImbalanceSettings.h"
#include "Core/Indicators/OrderFlow/TrappedTradersSettings.h"
#include "Core/Indicators/OrderFlow/VwapSettings.h"
#include "Core/Indicators/Profiles/ProfileSettings.h"
#include "Core/Indicators/Sessions/ValhallaSettings.h"
#include "Core/Indicators/Structure/BosPullbackSettings.h"
#include "Core/Indicators/Structure/CrtSettings.h"
#include "Core/Indicators/Structure/ElliottSettings.h"
#include "Core/Indicators/Structure/FvgSettings.h"
#include "Core/Indicators/Structure/InverseFvgSettings.h"
#include "Core/Indicators/Structure/KeyCandleSettings.h"
#include "Core/Indicators/Structure/RangeDetectorSettings.h"
#include "Core/Indicators/Structure/SmcSettings.h"
#include "Core/Indicators/Structure/StrongObSettings.h"
#include "Core/Indicators/Structure/SwingObSettings.h"
#include "Core/RangeStrategy/RangeStrategySettings.h"

namespace vc::core::indicators {

using common::JsonValueKind;

namespace {

// Besides meeting SettingsRecord, R must be default-constructible and have a static Fields() whose
// result offers Clamped; a record lacking either fails to compile here.
template <SettingsRecord R>
IndicatorSettingsType Record() {
    // The lambdas capture nothing, which is what lets them convert to the plain function pointers
    // of IndicatorSettingsType.
    return {
        .Name = R::TypeName,
        .Type = typeid(R),
        .Kind = JsonValueKind::Record,
        .Default = [] { return IndicatorSettings(R{}); },
        .Write = [](common::JsonWriter& w,
                    const IndicatorSettings& s) { common::JsonSerializer::WriteRecord(w, s.As<R>()); },
        .Read =
            [](const common::JsonValue& object) {
                // Unlike ReadStored, this path has no base to fall back on and does not call
                // Clamped.
                return IndicatorSettings(common::JsonSerializer::FromTree<R>(object));
            },
        .ReadStored =
            [](const common::JsonValue& object, const IndicatorSettings& base, std::vector<std::string>& notes) {
                // As throws an InvalidCastError when base holds another type. Clamping comes last,
                // so it covers the values kept from base as well as those read from the object.
                const R used = R::Fields().Clamped(common::JsonSerializer::ReadRecordLenient<R>(object, base.As<R>()));
                // Replaces whatever notes held before. Comparing the object with the final record,
                // after clamping, lets an adjusted number be reported too.
                notes = common::StoredValues::NotTakenAsWritten(object, used);
                return IndicatorSettings(used);
            },
        .Fields = [] { return SettingsReflection::FieldsOf<R>(); },
    };
}

template <class T>
IndicatorSettingsType Scalar(std::string_view name, JsonValueKind kind) {
    // The function pointers keep their null defaults, so check IsRecord before calling one.
    return {.Name = name, .Type = typeid(T), .Kind = kind};
}

}  // namespace

const IndicatorSettingsJson& IndicatorSettingsJson::Default() {
    // Constructed by the first call; threads arriving meanwhile wait for that one construction.
    static const IndicatorSettingsJson context;
    return context;
}

// A new settings record needs its header included and a Record line here, before the scalars,
// since Types promises records first. List a type once: GetTypeInfo stops at the first match. Text
// is registered as std::optional<std::string>, so a lookup of plain std::string finds nothing.
IndicatorSettingsJson::IndicatorSettingsJson()
    : types_{
          Record<gamma::GammaLevelsSettings>(),
          Record<AbsorptionSettings>(),
          Record<AdrSettings>(),
          Record<AtrStopSettings>(),
          Record<BarTimerSettings>(),
          Record<BigTradesSettings>(),
          Record<BollingerSettings>(),
          Record<BosPullbackSettings>(),
          Record<CrtSettings>(),
          Record<DeltaDivergenceSettings>(),
          Record<EaseSettings>(),
          Record<ElliottSettings>(),
          Record<FvgSettings>(),
          Record<InverseFvgSettings>(),
          Record<KeyCandleSettings>(),
          Record<MacdSettings>(),
          Record<MovingAverageSettings>(),
          Record<ParabolicSarSettings>(),
          Record<ProfileSettings>(),
          Record<RangeDetectorSettings>(),
          Record<RsiSettings>(),
          Record<SmcSettings>(),
          Record<StackedImbalanceSettings>(),
          Record<StochasticSettings>(),
          Record<StochRsiSettings>(),
          Record<StrongObSettings>(),
          Record<SwingObSettings>(),
          Record<TradesOnChartSettings>(),
          Record<TrappedTradersSettings>(),
          Record<ValhallaSettings>(),
          Record<VwapSettings>(),
          Record<rangestrategy::RangeStrategySettings>(),
          Scalar<bool>("Boolean", JsonValueKind::Boolean),
          Scalar<double>("Double", JsonValueKind::Number),
          Scalar<float>("Single", JsonValueKind::Single),
          Scalar<std::int32_t>("Int32", JsonValueKind::Integer),
          Scalar<std::optional<std::string>>("String", JsonValueKind::String),
      } {}

const IndicatorSettingsType* IndicatorSettingsJson::GetTypeInfo(std::type_index type) const noexcept {
    // The returned pointer leads into types_ and stays valid because the table does not change
    // after construction.
    for (const IndicatorSettingsType& t : types_)
        if (t.Type == type) return &t;
    return nullptr;
}

const IndicatorSettingsType& IndicatorSettingsJson::RequireRecord(std::type_index type, std::string_view name) const {
    const IndicatorSettingsType* t = GetTypeInfo(type);
    // Being in the table is not enough: double is found but is a scalar, so it is refused like an
    // unknown type.
    if (!t || !t->IsRecord())
        throw common::InvalidOperationError(fmt::format("Los ajustes {} no estan en IndicatorSettingsJson", name));
    return *t;
}

}  // namespace vc::core::indicators
