#include "Core/Indicators/Framework/IndicatorCatalog.h"

#include <string>
#include <vector>

#include "Core/Indicators/Averages/EmaIndicator.h"
#include "Core/Indicators/Averages/SmaIndicator.h"
#include "Core/Indicators/Classic/AdrIndicator.h"
#include "Core/Indicators/Classic/AtrStopIndicator.h"
#include "Core/Indicators/Classic/BarTimerIndicator.h"
#include "Core/Indicators/Classic/BollingerIndicator.h"
#include "Core/Indicators/Classic/MacdIndicator.h"
#include "Core/Indicators/Classic/ParabolicSarIndicator.h"
#include "Core/Indicators/Classic/RsiIndicator.h"
#include "Core/Indicators/Classic/StochRsiIndicator.h"
#include "Core/Indicators/Classic/StochasticIndicator.h"
#include "Core/Indicators/Classic/TradesOnChartIndicator.h"
#include "Core/Indicators/Gamma/GammaLevelsIndicator.h"
#include "Core/Indicators/OrderFlow/AbsorptionIndicator.h"
#include "Core/Indicators/OrderFlow/BigTradesIndicator.h"
#include "Core/Indicators/OrderFlow/DeltaDivergenceIndicator.h"
#include "Core/Indicators/OrderFlow/EaseIndicator.h"
#include "Core/Indicators/OrderFlow/StackedImbalanceIndicator.h"
#include "Core/Indicators/OrderFlow/TrappedTradersIndicator.h"
#include "Core/Indicators/OrderFlow/VwapIndicator.h"
#include "Core/Indicators/Sessions/ValhallaIndicator.h"
#include "Core/Indicators/Structure/BosPullbackSettings.h"
#include "Core/Indicators/Structure/CrtIndicator.h"
#include "Core/Indicators/Structure/BosPullbackIndicator.h"
#include "Core/Indicators/Structure/ElliottIndicator.h"
#include "Core/Indicators/Structure/FvgIndicator.h"
#include "Core/Indicators/Structure/InverseFvgIndicator.h"
#include "Core/Indicators/Structure/KeyCandleIndicator.h"
#include "Core/Indicators/Structure/RangeDetectorIndicator.h"
#include "Core/Indicators/Structure/RangesBreakoutsIndicator.h"
#include "Core/Indicators/Structure/SmcIndicator.h"
#include "Core/Indicators/Structure/StrongObIndicator.h"
#include "Core/Indicators/Structure/SwingObIndicator.h"
#include "Core/RangeStrategy/RangeStrategySettings.h"

namespace vc::core::indicators {

namespace {

std::shared_ptr<const IndicatorMap> Build() {
    using rangestrategy::RangeStrategySettings;
    std::vector<IndicatorMap::Entry> all = {
        std::make_shared<const CrtIndicator>(),
        std::make_shared<const TradesOnChartIndicator>(),
        std::make_shared<const GammaLevelsIndicator>(),
        std::make_shared<const FvgIndicator>(),
        std::make_shared<const InverseFvgIndicator>(),
        std::make_shared<const AbsorptionIndicator>(),
        std::make_shared<const TrappedTradersIndicator>(),
        std::make_shared<const EaseIndicator>(),
        std::make_shared<const StackedImbalanceIndicator>(),
        std::make_shared<const BosPullbackIndicator>(),
        std::make_shared<const SwingObIndicator>(),
        std::make_shared<const KeyCandleIndicator>(),
        std::make_shared<const SmcIndicator>(),
        std::make_shared<const ValhallaIndicator>(),
        std::make_shared<const DeltaDivergenceIndicator>(),
        std::make_shared<const BigTradesIndicator>(),
        std::make_shared<const BarTimerIndicator>(),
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
        std::make_shared<const VwapIndicator>(),
        std::make_shared<const ElliottIndicator>(),
        std::make_shared<const StrongObIndicator>(),
        std::make_shared<const RangeDetectorIndicator>(),
        std::make_shared<const RangesBreakoutsIndicator>(),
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
