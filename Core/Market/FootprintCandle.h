#pragma once
// A candle of one timeframe with its footprint: per price level the volume of aggressive buyers
// and sellers, the delta, the point of control, the trade count and the largest trades.

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <span>

#include "Core/Market/IPriceBar.h"
#include "Core/Market/PriceLevel.h"
#include "Core/Market/PriceLevelTable.h"
#include "Core/Market/TopTrade.h"
#include "Core/Market/TopTradeList.h"

namespace vc::core::market {

class FootprintAggregator;

class FootprintCandle final : public IPriceBar {
public:
    static constexpr int TopTradesPerCandle = 8;

    // One level of a candle read back from storage.
    struct StoredLevel {
        std::int32_t PriceTicks = 0;
        double BuyVolume = 0;
        double SellVolume = 0;
    };

    // Empty levels and top trades, all volumes and counts 0, no point of control.
    FootprintCandle(double openTime, double open, double high, double low, double close, double tickSize) noexcept;

    double OpenTime() const noexcept override { return openTime_; }
    double Open() const noexcept { return open_; }
    double High() const noexcept override { return high_; }
    double Low() const noexcept override { return low_; }
    double Close() const noexcept override { return close_; }
    void SetOpen(double value) noexcept { open_ = value; }
    void SetHigh(double value) noexcept { high_ = value; }
    void SetLow(double value) noexcept { low_ = value; }
    void SetClose(double value) noexcept { close_ = value; }

    double TickSize() const noexcept { return tickSize_; }

    // Levels keyed by price in whole ticks, in the order in which they were first traded.
    const PriceLevelTable& Levels() const noexcept { return levels_; }

    // Volume reported by a broker history bar; 0 for candles built from ticks.
    double BarVolume() const noexcept { return barVolume_; }
    void SetBarVolume(double value) noexcept { barVolume_ = value; }

    double TotalVolume() const noexcept { return totalVolume_; }
    double Delta() const noexcept { return delta_; }
    double PeakLevelVolume() const noexcept { return peakLevelVolume_; }
    std::optional<std::int32_t> PointOfControlTicks() const noexcept {
        return hasPointOfControl_ ? std::optional<std::int32_t>(pointOfControlTicks_) : std::nullopt;
    }
    std::int32_t TradeCount() const noexcept { return tradeCount_; }
    double TradeSizeSum() const noexcept { return tradeSizeSum_; }

    // The largest trades, at most TopTradesPerCandle, by size descending (older first among equals).
    TopTradeList TopTrades() const noexcept;

    // The larger of BarVolume and TotalVolume.
    double ShownVolume() const noexcept { return barVolume_ > totalVolume_ ? barVolume_ : totalVolume_; }

    // Price of the point of control; an InvalidOperationError while there is none.
    double PointOfControl() const;

    // Records one trade. Open, high, low and close are the caller's business.
    void AddVolume(std::int32_t priceTicks, double size, bool isBuy) {
        AddVolumeAt(levels_.FindOrAddPosition(priceTicks), priceTicks, size, isBuy);
    }

    // Adds another candle's levels, trade count, size sum and top trades (not its prices or bar
    // volume).
    void MergeLevelsFrom(const FootprintCandle& other);

    // Rebuilds the footprint of a stored candle; delta, total volume and point of control follow
    // from the levels.
    void RestoreDetails(std::span<const StoredLevel> levels, std::int32_t tradeCount, double tradeSizeSum,
                        std::span<const TopTrade> topTrades);

    // The level of this price (PriceToTicks at TickSize), or nullptr.
    const PriceLevel* LevelAt(double price) const noexcept;

private:
    friend class FootprintAggregator;

    // The creation position of the level at this price, the level created when absent. Positions
    // stay valid while levels are only added.
    int LevelPositionOf(std::int32_t priceTicks) { return levels_.FindOrAddPosition(priceTicks); }

    // AddVolume for the level at this position.
    void AddVolumeAt(int position, std::int32_t priceTicks, double size, bool isBuy) noexcept {
        tradeCount_ = WrappingAdd(tradeCount_, 1);
        tradeSizeSum_ += size;
        if (topCount_ < TopTradesPerCandle || size > topSizes_[topCount_ - 1]) [[unlikely]]
            InsertTopTrade(TopTrade(priceTicks, size, isBuy));
        // The side is selected by masks, not branches, since the aggressor side of a stream is close
        // to random. Volumes and delta are sums from +0 and so never -0: adding +0 changes nothing.
        const auto bits = std::bit_cast<std::uint64_t>(size);
        const std::uint64_t buyMask = std::uint64_t{0} - static_cast<std::uint64_t>(isBuy);
        const double bought = std::bit_cast<double>(bits & buyMask);
        const double sold = std::bit_cast<double>(bits & ~buyMask);
        PriceLevel& level = levels_.MutableAt(position);
        level.BuyVolume += bought;
        level.SellVolume += sold;
        delta_ += bought - sold;
        totalVolume_ += size;
        NotePeak(priceTicks, level);
    }

    // Counters wrap like the 32-bit integers they are, never into undefined behaviour.
    static std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) noexcept {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
    }

    void AddLevelVolume(std::int32_t priceTicks, double buyVolume, double sellVolume);
    void RegisterTrades(std::int32_t count, double sizeSum, std::span<const TopTrade> trades);
    // The point-of-control rule, without branches: a level takes it only by exceeding the peak.
    void NotePeak(std::int32_t priceTicks, const PriceLevel& level) noexcept {
        const double total = level.SellVolume + level.BuyVolume;
        const bool higher = total > peakLevelVolume_;
        peakLevelVolume_ = higher ? total : peakLevelVolume_;
        pointOfControlTicks_ = higher ? priceTicks : pointOfControlTicks_;
        hasPointOfControl_ = hasPointOfControl_ | higher;
    }
    // Drops lookup structures once the candle is closed.
    void Compact() { levels_.Compact(); }
    void InsertTopTrade(const TopTrade& trade) noexcept;

    double openTime_;
    double open_;
    double high_;
    double low_;
    double close_;
    double tickSize_;
    double barVolume_ = 0;
    double totalVolume_ = 0;
    double delta_ = 0;
    double peakLevelVolume_ = 0;
    std::int32_t pointOfControlTicks_ = 0;  // while hasPointOfControl_
    std::int32_t tradeCount_ = 0;
    bool hasPointOfControl_ = false;
    std::uint8_t topCount_ = 0;
    std::uint8_t topSides_ = 0;  // bit i: IsBuy of top trade i
    double tradeSizeSum_ = 0;
    PriceLevelTable levels_;
    // The top trades, kept as columns so that a closed candle stays small.
    std::array<double, TopTradesPerCandle> topSizes_{};
    std::array<std::int32_t, TopTradesPerCandle> topTicks_{};
};

}  // namespace vc::core::market
