/*
 * Builds the one catalogue of indicators and makes default selections from it. Build creates the
 * entries, some as indicator classes of their own and the rest through Planned, and wraps them in
 * a shared immutable map. All creates that map on its first call and hands out the same one
 * afterwards; DefaultSelection looks a key up in it and pairs the key with that indicator's
 * default settings.
 */
#include "Core/Indicators/IndicatorCatalog.h"

#include <string>
#include <vector>

#include "Core/Gamma/GammaLevelsIndicator.h"
#include "Core/Indicators/AbsorptionSettings.h"
#include "Core/Indicators/AdrSettings.h"
#include "Core/Indicators/AtrStopSettings.h"
#include "Core/Indicators/BarTimerSettings.h"
#include "Core/Indicators/BigTradesSettings.h"
#include "Core/Indicators/BollingerSettings.h"
#include "Core/Indicators/BosPullbackSettings.h"
#include "Core/Indicators/CrtIndicator.h"
#include "Core/Indicators/DeltaDivergenceSettings.h"
#include "Core/Indicators/EaseSettings.h"
#include "Core/Indicators/ElliottSettings.h"
#include "Core/Indicators/EmaIndicator.h"
#include "Core/Indicators/FvgSettings.h"
#include "Core/Indicators/InverseFvgSettings.h"
#include "Core/Indicators/KeyCandleSettings.h"
#include "Core/Indicators/MacdSettings.h"
#include "Core/Indicators/ParabolicSarSettings.h"
#include "Core/Indicators/PlannedIndicator.h"
#include "Core/Indicators/RangeDetectorSettings.h"
#include "Core/Indicators/RsiSettings.h"
#include "Core/Indicators/SmaIndicator.h"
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

namespace vc::core::indicators {

namespace {

// Names the value false for the allowsSeveral argument of Planned: a chart takes one instance at
// most.
constexpr bool Single = false;
// Names the value true for hasLivePart. It is the fourth argument, so an entry that uses it has to
// write out allowsSeveral before it.
constexpr bool Live = true;

// An entry whose computations arrive later; see PlannedIndicator.
template <class TSettings>
IndicatorMap::Entry Planned(std::string_view key, std::string_view title, bool allowsSeveral = true,
                            bool hasLivePart = false, LiveRefresh refresh = LiveRefresh::EveryPublish) {
    // The traits hold views of key and title, not copies, so both texts must outlive the entry.
    // The string literals passed in Build live for the whole run.
    return std::make_shared<const PlannedIndicator<TSettings>>(
        PlannedTraits{key, title, allowsSeveral, hasLivePart, refresh});
}

std::shared_ptr<const IndicatorMap> Build() {
    using rangestrategy::RangeStrategySettings;
    // Shorter name for the refresh rule of the entries whose live part depends on the live range.
    // Entries that don't pass it keep EveryPublish.
    constexpr LiveRefresh Range = LiveRefresh::WhenLiveRangeChanges;
    // Each key must be unique to its entry, because DefaultSelection finds the indicator by it and
    // copies it into the selection; changing a key means selections holding the old one no longer
    // match. As an example of the arguments, "macd" allows several instances, has a live part and
    // refreshes on every publish, while "swing_ob" differs from it only in refreshing when the
    // live range changes.
    std::vector<IndicatorMap::Entry> all = {
        std::make_shared<const CrtIndicator>(),
        Planned<TradesOnChartSettings>("trades_on_chart", "Trades on Chart", Single),
        std::make_shared<const gamma::GammaLevelsIndicator>(),
        Planned<FvgSettings>("fvg", "FVG"),
        Planned<InverseFvgSettings>("ifvg", "iFVG"),
        Planned<AbsorptionSettings>("absorption", "Absorciones", true, Live),
        Planned<TrappedTradersSettings>("trapped_traders", "L/C Atrapados", true, Live),
        Planned<EaseSettings>("ease", "Facilidad", true, Live),
        Planned<StackedImbalanceSettings>("stacked", "Stacked Imbalances"),
        Planned<BosPullbackSettings>("bos", "BOS Pullback"),
        Planned<SwingObSettings>("swing_ob", "Swing OB", true, Live, Range),
        Planned<KeyCandleSettings>("key_candle", "Key Candle"),
        Planned<SmcSettings>("smc", "SMC"),
        Planned<ValhallaSettings>("valhalla", "Valhalla", true, Live, Range),
        Planned<DeltaDivergenceSettings>("delta_divergence", "Divergencias de delta"),
        Planned<BigTradesSettings>("big_trades", "Big Trades", true, Live),
        Planned<BarTimerSettings>("bar_timer", "Bar Timer", Single),
        Planned<BollingerSettings>("bollinger", "Bandas de Bollinger", true, Live),
        std::make_shared<const EmaIndicator>(),
        Planned<ParabolicSarSettings>("psar", "Parabolic SAR", true, Live),
        Planned<RsiSettings>("rsi", "RSI", true, Live),
        Planned<StochasticSettings>("stochastic", "Estocástico", true, Live),
        Planned<StochRsiSettings>("stoch_rsi", "RSI-Estocástico", true, Live),
        Planned<MacdSettings>("macd", "MACD", true, Live),
        Planned<AtrStopSettings>("atr_stop", "ATR Stop-loss", true, Live),
        Planned<AdrSettings>("adr", "ADR", true, Live),
        std::make_shared<const SmaIndicator>(),
        Planned<VwapSettings>("vwap", "VWAP", true, Live),
        Planned<ElliottSettings>("elliott", "Ondas de Elliott", Single),
        Planned<StrongObSettings>("strong_ob", "Strong OB Detector", true, Live, Range),
        Planned<RangeDetectorSettings>("range_detector", "Range detector"),
        Planned<RangeStrategySettings>("rangos_rupturas", "Rangos y rupturas"),
    };
    return std::make_shared<const IndicatorMap>(std::move(all));
}

}  // namespace

const std::shared_ptr<const IndicatorMap>& IndicatorCatalog::All() {
    // A local static is initialised once even when several threads make the first call together,
    // and the returned reference stays valid until the program shuts down.
    static const std::shared_ptr<const IndicatorMap> catalog = Build();
    return catalog;
}

IndicatorSelection IndicatorCatalog::DefaultSelection(std::string_view key) {
    // The static catalogue keeps the indicator alive, so holding a plain reference is enough here.
    const Indicator& indicator = All()->At(key);
    // The key is copied into a string of its own, so the caller's view may end after the call. The
    // last member starts unset.
    return IndicatorSelection{std::string(key), indicator.DefaultSettings(), std::nullopt};
}

}  // namespace vc::core::indicators
