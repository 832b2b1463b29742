#pragma once
// The heads-up display's state, and the higher-timeframe trend machinery it shares with the
// trend history: the timeframes followed above a chart's, and the trend of one of them built from
// the chart's candles.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Analysis/HudCell.h"
#include "Core/Analysis/HudRow.h"
#include "Core/Analysis/HudSnapshot.h"
#include "Core/Analysis/MarketStructureEngine.h"
#include "Core/Analysis/WilderAtr.h"
#include "Core/Common/LocalTime.h"
#include "Core/Market/IPriceBar.h"
#include "Core/Market/PriceBarList.h"
#include "Core/Market/Timeframe.h"
#include "Core/Market/Timeframes.h"

namespace vc::core::analysis {

class HudTracker {
public:
    static constexpr std::int32_t StructureAtrPeriod = 14;
    static constexpr std::int32_t VolatilityAtrPeriod = 7;
    static constexpr std::int32_t HigherTimeframeCount = 2;
    static constexpr std::int32_t ConfluenceTimeframes = 3;
    static constexpr double StructureReactionAtr = 2.0;
    static constexpr std::int32_t MinVolatilityTicks = 5;
    static constexpr std::int32_t MaxVolatilityTicks = 40;
    static constexpr std::int32_t SessionWarningMinutes = 5;
    static constexpr std::string_view PositiveColor = "#00ff00";
    static constexpr std::string_view NegativeColor = "#ff0000";
    static constexpr std::string_view RangeColor = "#ffa500";
    static constexpr std::string_view TextColor = "#dcdcdc";

    // Local times of day (hour, minute) of the session opens that the display warns of.
    static constexpr std::array<std::pair<int, int>, 2> SessionOpens = {{{9, 0}, {15, 30}}};
    static constexpr const std::array<const market::Timeframe*, 7>& Ladder = market::Timeframes::Classic;

    // The first HigherTimeframeCount ladder timeframes longer than the chart's, in ladder order.
    static std::vector<market::Timeframe> HigherTimeframes(const market::Timeframe& chartTimeframe);

    class TimeframeTrend;

    // tickValue: the money value of one tick (tick size × point value).
    HudTracker(const market::Timeframe& timeframe, double tickSize, double tickValue);

    void Reset();

    // Processes the closed candles (all but the last, forming one) not processed yet; starts over
    // when the series was replaced.
    void Update(market::PriceBarList candles);

    // The display at this local time; closedPnlPoints is the closed result in points, when known.
    HudSnapshot Snapshot(common::LocalDateTime now, std::optional<double> closedPnlPoints) const;

    // Points in money (points ÷ tick size × tick value); none without points or a tick size.
    std::optional<double> PointsToDollars(std::optional<double> points) const noexcept;

    // Whether a session open of today lies more than 0 and at most SessionWarningMinutes ahead.
    static bool SessionOpenApproaching(common::LocalDateTime now) noexcept;

    // "Rango" while ranging, else "Tendencia" coloured by the majority of trend directions.
    static HudCell RegimeCell(const HudSnapshot& snapshot);

    // The rows the renderer draws: "Trend", "Confluencia", "Vol", then "PnL cerrado", "Sesión" and
    // "Cuenta" when they apply.
    static std::vector<HudRow> BuildRows(const HudSnapshot& snapshot, const std::optional<HudCell>& account);

    std::int32_t Processed() const noexcept { return processed_; }
    const std::vector<TimeframeTrend>& Higher() const noexcept { return higher_; }

    // The trend of one higher timeframe: chart candles folded into its bars, each bar fed to a
    // structure engine as soon as its last chart candle has been added.
    class TimeframeTrend {
    public:
        TimeframeTrend(const market::Timeframe& timeframe, const market::Timeframe& chartTimeframe);

        const market::Timeframe& Timeframe() const noexcept { return timeframe_; }
        const MarketStructureEngine& Engine() const noexcept { return engine_; }
        const WilderAtr& Atr() const noexcept { return atr_; }
        std::int32_t ClosedCount() const noexcept { return closedCount_; }  // also the next bar index

        void Add(const market::IPriceBar& candle);
        void Close();

    private:
        struct Bar {
            double OpenTime;
            double High;
            double Low;
            double Close;
        };

        market::Timeframe chartTimeframe_;
        std::optional<Bar> forming_;
        market::Timeframe timeframe_;
        MarketStructureEngine engine_;
        WilderAtr atr_{StructureAtrPeriod};
        std::int32_t closedCount_ = 0;
    };

private:
    market::Timeframe timeframe_;
    double tickSize_;
    double tickValue_;
    MarketStructureEngine chartEngine_;
    WilderAtr chartAtr_{StructureAtrPeriod};
    WilderAtr volatilityAtr_{VolatilityAtrPeriod};
    double volatilityValue_ = 0;
    std::optional<double> firstOpenTime_;
    std::optional<double> lastOpenTime_;
    std::vector<TimeframeTrend> higher_;
    std::int32_t processed_ = 0;
};

}  // namespace vc::core::analysis
