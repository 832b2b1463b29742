#include "Core/Indicators/Framework/IndicatorCatalog.h"

#include <string>
#include <vector>

#include "Core/Indicators/Averages/EmaIndicator.h"
#include "Core/Indicators/Averages/SmaIndicator.h"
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
#include "Core/Indicators/Structure/BosPullbackIndicator.h"
#include "Core/Indicators/Structure/ElliottIndicator.h"
#include "Core/Indicators/Structure/FvgIndicator.h"
#include "Core/Indicators/Structure/InverseFvgIndicator.h"
#include "Core/Indicators/Structure/KeyCandleIndicator.h"
#include "Core/Indicators/Structure/RangeDetectorIndicator.h"
#include "Core/Indicators/Structure/SmcIndicator.h"
#include "Core/Indicators/Structure/StrongObIndicator.h"
#include "Core/Indicators/Structure/SwingObIndicator.h"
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
        Planned<TradesOnChartSettings>("trades_on_chart", "Trades on Chart", Single),
        std::make_shared<const GammaLevelsIndicator>(),
        std::make_shared<const FvgIndicator>(),
        std::make_shared<const InverseFvgIndicator>(),
        Planned<AbsorptionSettings>("absorption", "Absorciones", true, Live),
        Planned<TrappedTradersSettings>("trapped_traders", "L/C Atrapados", true, Live),
        Planned<EaseSettings>("ease", "Facilidad", true, Live),
        Planned<StackedImbalanceSettings>("stacked", "Stacked Imbalances"),
        std::make_shared<const BosPullbackIndicator>(),
        std::make_shared<const SwingObIndicator>(),
        std::make_shared<const KeyCandleIndicator>(),
        std::make_shared<const SmcIndicator>(),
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
        std::make_shared<const ElliottIndicator>(),
        std::make_shared<const StrongObIndicator>(),
        std::make_shared<const RangeDetectorIndicator>(),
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
