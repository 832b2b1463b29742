#pragma once
// What a chart shows of a candle: its prices, volumes, delta, point of control, trade count and
// every level's volumes. Two candles with equal faces draw alike.

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "Core/Market/CandleList.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/FrozenCandle.h"

namespace vc::test {

struct CandleFace {
    double OpenTime, Open, High, Low, Close, Volume, Delta;
    std::optional<std::int32_t> PointOfControl;
    std::int32_t Trades;
    std::vector<std::int32_t> Levels;
    std::vector<double> Buy, Sell;
    bool operator==(const CandleFace&) const = default;
};

inline CandleFace Face(const core::market::FrozenCandle& c) {
    return {c.OpenTime(),
            c.Open(),
            c.High(),
            c.Low(),
            c.Close(),
            c.ShownVolume(),
            c.Delta(),
            c.PointOfControlTicks(),
            c.TradeCount(),
            {c.LevelTicks().begin(), c.LevelTicks().end()},
            {c.BuyVolumes().begin(), c.BuyVolumes().end()},
            {c.SellVolumes().begin(), c.SellVolumes().end()}};
}

inline CandleFace Face(const core::market::FootprintCandle& c) { return Face(core::market::FrozenCandle(c)); }

inline std::vector<CandleFace> Faces(const std::vector<core::market::FootprintCandle>& candles) {
    std::vector<CandleFace> faces;
    for (const auto& c : candles) faces.push_back(Face(c));
    return faces;
}

// A chart's candles, every one or the closed ones (all but the last, the forming one).
inline std::vector<CandleFace> Faces(const core::market::CandleList& candles, bool closedOnly = false) {
    std::vector<CandleFace> faces;
    for (int i = 0; i < candles.Count() - (closedOnly ? 1 : 0); ++i) faces.push_back(Face(candles[i]));
    return faces;
}

inline std::ostream& operator<<(std::ostream& out, const CandleFace& c) {
    return out << "{open time " << static_cast<std::int64_t>(c.OpenTime) << ", OHLC " << c.Open << ' ' << c.High << ' '
               << c.Low << ' ' << c.Close << ", volume " << c.Volume << ", delta " << c.Delta << ", POC "
               << (c.PointOfControl ? *c.PointOfControl : -1) << ", " << c.Trades << " trades, " << c.Levels.size()
               << " levels}";
}

}  // namespace vc::test
