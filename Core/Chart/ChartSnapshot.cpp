/*
 * Supplies the snapshot's shared empty lists, its starting value and its equality. The pieces
 * depend on each other: equality compares lists by pointer, so snapshots without results match
 * only because they hold the same empty instance.
 */
#include "Core/Chart/ChartSnapshot.h"

#include "Core/Common/Numeric.h"

namespace vc::core::chart {

const ChartSnapshot::CrtResultList& ChartSnapshot::NoCrtResults() {
    // Built once, on first use, with thread-safe initialisation; a fresh empty list per call would
    // make otherwise equal snapshots differ.
    static const CrtResultList none = std::make_shared<const std::vector<analysis::CrtResult>>();
    return none;
}

const ChartSnapshot::OverlayList& ChartSnapshot::NoOverlays() {
    static const OverlayList none = std::make_shared<const std::vector<indicators::IndicatorOverlay>>();
    return none;
}

// The reference points into the list this snapshot shares, so keep the snapshot alive while using
// it; only the empty fallback lives for the whole program.
const std::vector<indicators::RangeProfileView>& ChartSnapshot::Ranges() const noexcept {
    static const std::vector<indicators::RangeProfileView> none;
    return RangeProfiles ? *RangeProfiles : none;
}

ChartSnapshot ChartSnapshot::EmptyFor(const market::Instrument& instrument, const market::Timeframe& timeframe) {
    return ChartSnapshot{.Revision = 0,
                         .Instrument = instrument,
                         .Timeframe = timeframe,
                         .Candles = market::CandleList::Empty(),
                         .LastPrice = std::nullopt,
                         .Bid = std::nullopt,
                         .Ask = std::nullopt,
                         .DiscardedTicks = 0,
                         .CrtResults = NoCrtResults(),
                         .Overlays = NoOverlays(),
                         .Hud = std::nullopt,
                         .RangeProfiles = nullptr,
                         .HistoryLoads = 0};
}

bool ChartSnapshot::operator==(const ChartSnapshot& o) const noexcept {
    // Two lists with the same contents but separate allocations count as different, which keeps
    // the comparison cheap however many candles or overlays there are.
    return Revision == o.Revision && Instrument == o.Instrument && Timeframe == o.Timeframe &&
           Candles.SameAs(o.Candles) && common::SameOptional(LastPrice, o.LastPrice) && common::SameOptional(Bid, o.Bid) &&
           common::SameOptional(Ask, o.Ask) && DiscardedTicks == o.DiscardedTicks && CrtResults == o.CrtResults &&
           Overlays == o.Overlays && Hud == o.Hud &&
           RangeProfiles == o.RangeProfiles &&
           HistoryLoads == o.HistoryLoads;
}

}  // namespace vc::core::chart
