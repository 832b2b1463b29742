#pragma once
// The heads-up display's state, and the higher-timeframe trend machinery it shares with the
// trend history: the timeframes followed above a chart's, and the trend of one of them built from
// the chart's candles.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "Core/Engine/IPriceBar.h"
#include "Core/Engine/MarketStructureEngine.h"
#include "Core/Engine/Timeframe.h"
#include "Core/Engine/Timeframes.h"
#include "Core/Engine/WilderAtr.h"

namespace vc::core::engine {

class HudTracker {
public:
    static constexpr std::int32_t StructureAtrPeriod = 14;
    static constexpr double StructureReactionAtr = 2.0;
    static constexpr std::int32_t HigherTimeframeCount = 2;
    static constexpr const std::array<const engine::Timeframe*, 7>& Ladder = Timeframes::Classic;

    // The first HigherTimeframeCount ladder timeframes longer than the chart's, in ladder order.
    static std::vector<engine::Timeframe> HigherTimeframes(const engine::Timeframe& chartTimeframe);

    // The trend of one higher timeframe: chart candles folded into its bars, each bar fed to a
    // structure engine as soon as its last chart candle has been added.
    class TimeframeTrend {
    public:
        TimeframeTrend(const engine::Timeframe& timeframe, const engine::Timeframe& chartTimeframe);

        const engine::Timeframe& Timeframe() const noexcept { return timeframe_; }
        const MarketStructureEngine& Engine() const noexcept { return engine_; }
        const WilderAtr& Atr() const noexcept { return atr_; }
        std::int32_t ClosedCount() const noexcept { return closedCount_; }  // also the next bar index

        void Add(const IPriceBar& candle);
        void Close();

    private:
        struct Bar {
            double OpenTime;
            double High;
            double Low;
            double Close;
        };

        engine::Timeframe chartTimeframe_;
        std::optional<Bar> forming_;
        engine::Timeframe timeframe_;
        MarketStructureEngine engine_;
        WilderAtr atr_{StructureAtrPeriod};
        std::int32_t closedCount_ = 0;
    };
};

}  // namespace vc::core::engine
