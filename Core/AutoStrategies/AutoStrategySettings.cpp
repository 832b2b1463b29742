/*
 * Turns settings from any source into ones the strategies can run with, and describes their
 * members once for reading, writing and comparing. Normalized works on a copy and corrects values
 * silently, except that absent Ranges are an error. The field table repeats the same limits, so a
 * limit changed in one place must be changed in the other.
 */
#include "Core/AutoStrategies/AutoStrategySettings.h"

#include <algorithm>
#include <cmath>

#include "Core/AutoStrategies/SessionSchedule.h"
#include "Core/Common/Errors.h"
#include "Core/Common/JsonSerializer.h"

namespace vc::core::autostrategies {

namespace {

// The larger of 0 and the value, -0 counting as below 0; NaN is kept.
double NotNegative(double value) {
    if (std::isnan(value)) return value;
    // Negative zero equals 0 in a comparison, so only its sign bit tells it apart.
    return value < 0 || (value == 0 && std::signbit(value)) ? 0.0 : value;
}

}  // namespace

AutoStrategySettings AutoStrategySettings::Normalized() const {
    // Checked first because Ranges is dereferenced below.
    if (!Ranges)
        throw common::InvalidOperationError(
            "Los ajustes de la estrategia automática no tienen los parámetros de rangos (Ranges).");
    AutoStrategySettings s = *this;
    // An absent or unknown key becomes "strongob"; the match is case-sensitive.
    s.Strategy = std::string(Strategy && *Strategy == RangesKey ? RangesKey : StrongObKey);
    s.Ranges = Ranges->Normalized();
    s.Contracts = std::clamp(Contracts, 1, MaxContracts);
    // Both comparisons are false for NaN, which therefore passes through unchanged.
    if (0.25 > RiskReward)
        s.RiskReward = 0.25;
    else if (RiskReward > 10)
        s.RiskReward = 10;
    s.MaxIdleCandles = std::clamp(MaxIdleCandles, 1, 500);
    const auto windows = SessionSchedule::TryParse(Sessions);
    // Rewriting a parsed schedule gives it one canonical text, while an unreadable or absent one
    // becomes the default.
    s.Sessions = windows ? SessionSchedule::Format(*windows) : std::string(SessionSchedule::Default);
    s.DailyLossLimit = NotNegative(DailyLossLimit);
    s.MaxLiveOrders = std::clamp(MaxLiveOrders, 1, 50);
    s.MaxNewOrdersPerCandle = std::clamp(MaxNewOrdersPerCandle, 1, 10);
    s.CancelRearmBlockMs = std::clamp(CancelRearmBlockMs, 0, 10000);
    s.MarginPerContract = NotNegative(MarginPerContract);
    return s;
}

// Built once, on the first call. Equality goes through this table, so a member without an entry
// here would be ignored by operator==. An absent key reads as zero, not as the member's
// initialiser: a document without MaxIdleCandles ends up with 1 after Normalized, not 20, and one
// without MarginPerContract has no funds limit.
const common::FieldTable<AutoStrategySettings>& AutoStrategySettings::Fields() {
    using T = common::FieldTable<AutoStrategySettings>;
    using S = AutoStrategySettings;
    // The limits are those Normalized brings the members within.
    static const T table(common::AbsentKeys::ZeroValue,
                         {
                             T::Member<&S::Strategy>("Strategy"),
                             T::Member<&S::Ranges>("Ranges"),
                             T::Member<&S::Contracts>("Contracts", {.Minimum = 1, .Maximum = MaxContracts}),
                             T::Member<&S::RiskReward>("RiskReward", {.Minimum = 0.25, .Maximum = 10}),
                             T::Member<&S::MaxIdleCandles>("MaxIdleCandles", {.Minimum = 1, .Maximum = 500}),
                             T::Member<&S::Sessions>("Sessions"),
                             T::Member<&S::DailyLossLimit>("DailyLossLimit", {.Minimum = 0}),
                             T::Member<&S::MaxLiveOrders>("MaxLiveOrders", {.Minimum = 1, .Maximum = 50}),
                             T::Member<&S::MaxNewOrdersPerCandle>("MaxNewOrdersPerCandle",
                                                                  {.Minimum = 1, .Maximum = 10}),
                             T::Member<&S::CancelRearmBlockMs>("CancelRearmBlockMs", {.Minimum = 0, .Maximum = 10000}),
                             T::Member<&S::MarginPerContract>("MarginPerContract", {.Minimum = 0}),
                         });
    return table;
}

}  // namespace vc::core::autostrategies
