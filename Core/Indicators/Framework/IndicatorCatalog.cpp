#include "Core/Indicators/Framework/IndicatorCatalog.h"

#include <string>
#include <vector>

#include "Core/Indicators/Averages/EmaIndicator.h"
#include "Core/Indicators/Averages/SmaIndicator.h"
#include "Core/Indicators/Classic/AdrIndicator.h"
#include "Core/Indicators/Classic/AtrStopIndicator.h"
#include "Core/Indicators/Classic/BarTimerSettings.h"
#include "Core/Indicators/Classic/BollingerIndicator.h"
#include "Core/Indicators/Classic/MacdIndicator.h"
#include "Core/Indicators/Classic/ParabolicSarIndicator.h"
#include "Core/Indicators/Classic/RsiIndicator.h"
#include "Core/Indicators/Classic/StochRsiIndicator.h"
#include "Core/Indicators/Classic/StochasticIndicator.h"
#include "Core/Indicators/Classic/TradesOnChartIndicator.h"
#include "Core/Indicators/Framework/PlannedIndicator.h"
#include "Core/Indicators/Gamma/GammaLevelsIndicator.h"
#include "Core/Indicators/OrderFlow/AbsorptionSettings.h"
#include "Core/Indicators/OrderFlow/BigTradesSettings.h"
#include "Core/Indicators/OrderFlow/DeltaDivergenceSettings.h"
#include "Core/Indicators/OrderFlow/EaseSettings.h"
#include "Core/Indicators/OrderFlow/StackedImbalanceSettings.h"
#include "Core/Indicators/OrderFlow/TrappedTradersSettings.h"
#include "Core/Indicators/OrderFlow/VwapSettings.h"
#include "Core/Indicators/Sessions/ValhallaSettings.h"
#include "Core/Indicators/Structure/BosPullbackSettings.h"
#include "Core/Indicators/Structure/CrtIndicator.h"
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

namespace {

constexpr bool Single = false;
constexpr bool Live = true;

// An entry whose computations arrive later; see PlannedIndicator.
template <class TSettings>
IndicatorMap::Entry Planned(std::string_view key, std::string_view title, bool allowsSeveral = true,
                            bool hasLivePart = false, LiveRefresh refresh = LiveRefresh::EveryPublish) {
    return std::make_shared<const PlannedIndicator<TSettings>>(
        PlannedTraits{key, title, allowsSeveral, hasLivePart, refresh});
}

std::shared_ptr<const IndicatorMap> Build() {
    using rangestrategy::RangeStrategySettings;
    constexpr LiveRefresh Range = LiveRefresh::WhenLiveRangeChanges;
    std::vector<IndicatorMap::Entry> all = {
        std::make_shared<const CrtIndicator>(),
        std::make_shared<const TradesOnChartIndicator>(),
        std::make_shared<const GammaLevelsIndicator>(),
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
        std::make_shared<const BollingerIndicator>(),
        std::make_shared<const EmaIndicator>(),
        std::make_shared<const ParabolicSarIndicator>(),
        std::make_shared<const RsiIndicator>(),
        std::make_shared<const StochasticIndicator>(),
        std::make_shared<const StochRsiIndicator>(),
        std::make_shared<const MacdIndicator>(),
        std::make_shared<const AtrStopIndicator>(),
        std::make_shared<const AdrIndicator>(),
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
    static const std::shared_ptr<const IndicatorMap> catalog = Build();
    return catalog;
}

IndicatorSelection IndicatorCatalog::DefaultSelection(std::string_view key) {
    const Indicator& indicator = All()->At(key);
    return IndicatorSelection{std::string(key), indicator.DefaultSettings(), std::nullopt};
}

}  // namespace vc::core::indicators
