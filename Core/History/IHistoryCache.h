#pragma once
// The bar-history cache as the history request planner sees it. Every series is keyed by the
// chart's symbol, a text that identifies the resolved broker contract, and a timeframe code.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Timeframe.h"

namespace vc::core::history {

class IHistoryCache {
public:
    virtual ~IHistoryCache() = default;

    // The epoch second from which the cache holds a complete history of the series; absent when
    // nothing is cached.
    virtual std::optional<double> CoveredFrom(std::string_view symbol, std::string_view contract,
                                              std::string_view timeframeCode) = 0;

    // Open time of the newest cached candle; absent when nothing is cached.
    virtual std::optional<double> NewestOpenTime(std::string_view symbol, std::string_view contract,
                                                 std::string_view timeframeCode) = 0;

    // The cached candles with open time >= since, ascending, carrying open, high, low, close and
    // bar volume but no per-level detail.
    virtual std::vector<market::FootprintCandle> Load(std::string_view symbol, std::string_view contract,
                                              std::string_view timeframeCode, double since, double tickSize) = 0;

    // Keeps the candles already closed at now (open time + timeframe seconds <= now) and widens the
    // covered span to coveredFrom; an absent now means the current time. Returns how many candles
    // were kept.
    virtual int Store(std::string_view symbol, std::string_view contract, const market::Timeframe& timeframe,
                       std::span<const market::FootprintCandle> candles, double coveredFrom, std::optional<double> now) = 0;

protected:
    IHistoryCache() = default;
    IHistoryCache(const IHistoryCache&) = default;
    IHistoryCache& operator=(const IHistoryCache&) = default;
};

}  // namespace vc::core::history
