/*
 * Fills a chart from the bar cache alone, with no broker involved. The main timeframe decides: its
 * bars are read and posted first, and without them no side pane is read. Both kinds of pane share
 * one contract, one read routine and one `now`, so their spans end at the same moment.
 */
#include "App/Feeds/OfflineHistory.h"

#include <exception>
#include <string>

#include "App/Feeds/SimulatedFeedDriver.h"
#include "Core/Common/AppLog.h"
#include "Storage/HistoryCache.h"

namespace vc::app::feeds {

using core::market::FootprintCandle;

std::pair<bool, double> OfflineHistory::Load(storage::HistoryCache* cache, core::chart::IChartInput& input,
                                             const core::market::Instrument& instrument,
                                             const core::market::Timeframe& timeframe, int historyDays) {
    return Load(cache, input, instrument, timeframe, historyDays, SimulatedFeedDriver::SystemNow());
}

std::pair<bool, double> OfflineHistory::Load(storage::HistoryCache* cache, core::chart::IChartInput& input,
                                             const core::market::Instrument& instrument,
                                             const core::market::Timeframe& timeframe, int historyDays, double now) {
    if (!cache) return {false, 0};
    try {
        const std::optional<std::string> contract = cache->LatestContract(instrument.Symbol);
        if (!contract) return {false, 0};
        const auto read = [&](const core::market::Timeframe& t, int days) {
            // Applies to side panes too, each falling back to its own timeframe's default.
            if (days < 1 || days > 3650) days = t.DefaultHistoryDays;
            // With `now` at 1,000,000 and 2 days, bars are asked for from 827,200 on.
            return cache->Load(instrument.Symbol, *contract, t.Code, now - days * 86400.0, instrument.TickSize);
        };
        std::vector<FootprintCandle> bars = read(timeframe, historyDays);
        if (bars.empty()) return {false, 0};
        // Taken before the bars are moved away below; the last bar counts as the newest, so the
        // cache has to give them oldest first.
        const double newest = bars.back().OpenTime();
        input.PostHistory(std::move(bars));
        for (const core::chart::SideHistorySink& side : input.SideHistorySinks(timeframe)) {
            std::vector<FootprintCandle> sideBars = read(side.Timeframe, side.HistoryDays);
            if (!sideBars.empty()) side.Sink(std::move(sideBars));
        }
        return {true, newest};
    } catch (...) {
        core::common::AppLog::Warning("No se pudo mostrar el histórico guardado de " + instrument.Symbol,
                                      std::current_exception());
        return {false, 0};
    }
}

}  // namespace vc::app::feeds
