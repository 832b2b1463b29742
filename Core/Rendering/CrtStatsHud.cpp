/*
 * Picks the statistics block by a chain of early returns, so a missing tick store hides even a
 * matching earlier result.
 */
#include "Core/Rendering/CrtStatsHud.h"

namespace vc::core::rendering {

std::optional<CrtStatsHud> CrtStatsHud::For(const std::optional<indicators::CrtSettings>& settings,
                                            bool hasTickStore, const std::optional<CrtBacktestOutcome>& latest,
                                            std::string_view instrumentKey) {
    if (!settings || !settings->ShowStats) return std::nullopt;
    if (!hasTickStore) return CrtStatsHud{{"CRT por ticks", "Sin ticks grabados: no se puede simular"}, std::nullopt};
    // The key comparison keeps out a late result of another chart. A net result of exactly 0
    // counts as positive.
    if (latest && latest->InstrumentKey == instrumentKey)
        return CrtStatsHud{latest->Result.Lines(), latest->Result.NetR >= 0};
    return CrtStatsHud{{"CRT por ticks", "Calculando con los ticks grabados…"}, std::nullopt};
}

}  // namespace vc::core::rendering
