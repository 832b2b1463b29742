#pragma once
// The closed footprint candles built from recorded ticks, per symbol, timeframe and tick size, in
// "footprint-cache.sqlite" beside the tick store, so that re-opening a chart rebuilds only the
// newest candles. Every operation opens its own connection (10 s command timeout); any thread may
// call it.

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Timeframe.h"

namespace vc::storage {

class FootprintCandleCache final {
public:
    static constexpr std::string_view FileName = "footprint-cache.sqlite";
    static constexpr std::chrono::milliseconds CommandTimeout{10000};
    // Daily and weekly candles stay open this long beyond their nominal length.
    static constexpr double LongCandleAllowance = 7200;

    // Creates the folder when the path names one, opens (creating) the file and the candles table.
    // SQLite and file errors propagate.
    explicit FootprintCandleCache(std::filesystem::path path);

    const std::filesystem::path& Path() const noexcept { return path_; }

    // Whether the candle can no longer change at `now`: now >= open time + the timeframe's length
    // (+ 7,200 s for daily and weekly candles).
    static bool IsClosed(const core::market::FootprintCandle& candle, const core::market::Timeframe& timeframe,
                         double now) noexcept;

    // The cached candles with open time >= since, ascending; rows that do not decode are skipped.
    std::vector<core::market::FootprintCandle> Load(std::string_view symbol, const core::market::Timeframe& timeframe,
                                                    double tickSize, double since) const;

    // Writes (replacing) the candles in one transaction; nothing for none. A failure leaves the
    // file as it was and propagates.
    void Store(std::string_view symbol, const core::market::Timeframe& timeframe,
               std::span<const core::market::FootprintCandle> candles, double tickSize);

    // Deletes, for every timeframe and tick size, each cached candle of the symbol that could hold
    // a tick at or after `time`; returns how many.
    int InvalidateFrom(std::string_view symbol, double time);

    static std::string Encode(const core::market::FootprintCandle& candle);
    // The candle of a payload; none for a payload that does not decode.
    static std::optional<core::market::FootprintCandle> Decode(std::string_view payload, double openTime,
                                                               double tickSize);

private:
    std::filesystem::path path_;
};

}  // namespace vc::storage
