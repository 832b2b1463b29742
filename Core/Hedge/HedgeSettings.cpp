/*
 * Turns hedge settings into values the hedge can run on, and holds the one table that ties each
 * member to its JSON key. The header's equality goes through that same table, so a member left out
 * of it would also be ignored when two settings are compared.
 */
#include "Core/Hedge/HedgeSettings.h"

#include <algorithm>

#include "Core/Common/Errors.h"
#include "Core/Common/JsonSerializer.h"
#include "Core/Market/Timeframes.h"

namespace vc::core::hedge {

namespace {

// An unknown code is replaced silently, while a null one throws. The match is exact, so "h4" given
// as the exit timeframe ends up as "H1", not "H4".
std::string KnownOr(const std::optional<std::string>& code, std::string_view fallback) {
    if (!code)
        throw common::ArgumentOutOfRangeError("Un marco temporal de la cobertura es null y no se puede comprobar.");
    return market::Timeframes::All().contains(*code) ? *code : std::string(fallback);
}

}  // namespace

HedgeSettings HedgeSettings::Normalized() const {
    HedgeSettings s = *this;
    s.Contracts = std::clamp(Contracts, 1, MaxContracts);
    s.EntryTimeframe = KnownOr(EntryTimeframe, "H4");
    s.ExitTimeframe = KnownOr(ExitTimeframe, "H1");
    s.ContextTimeframe = KnownOr(ContextTimeframe, "D1");
    s.SwingLength = std::clamp(SwingLength, 5, 500);
    s.SlippageTicks = std::clamp(SlippageTicks, 0, MaxSlippageTicks);
    return s;
}

const common::FieldTable<HedgeSettings>& HedgeSettings::Fields() {
    using T = common::FieldTable<HedgeSettings>;
    using S = HedgeSettings;
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const T table(common::AbsentKeys::Default,
                         {
                             T::Member<&S::Contracts>("Contracts"),
                             T::Member<&S::EntryTimeframe>("EntryTimeframe"),
                             T::Member<&S::ExitTimeframe>("ExitTimeframe"),
                             T::Member<&S::ContextFilter>("ContextFilter"),
                             T::Member<&S::ContextTimeframe>("ContextTimeframe"),
                             T::Member<&S::SwingLength>("SwingLength"),
                             T::Member<&S::SlippageTicks>("SlippageTicks"),
                         });
    return table;
}

}  // namespace vc::core::hedge
