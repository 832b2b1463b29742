#pragma once
// Sums the levels of footprint candles into per-tick volume, delta and prints in one pass over
// the candles. Levels are summed in arrays indexed by tick over a window that grows to cover every
// traded tick; when the ticks spread wider than DenseSpanLimit the sums continue as a list of
// entries sorted at the end. Either way each tick's sums add up in candle order.

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "Core/Indicators/Profiles/ProfileData.h"
#include "Core/Market/FootprintCandle.h"

namespace vc::core::indicators {

class ProfileAccumulator {
public:
    static constexpr std::int64_t DenseSpanLimit = std::int64_t{1} << 18;

    // Only candles whose open time is in the print filter count towards Prints; without a filter
    // every candle does. The filter must outlive the accumulator.
    explicit ProfileAccumulator(const std::unordered_set<double>* printFilter = nullptr) noexcept
        : printFilter_(printFilter) {}

    void Add(const market::FootprintCandle& candle) {
        Add(candle, [](std::int32_t, const market::PriceLevel&) {});
    }

    // The same, calling `eachLevel(tick, level)` for every level of the candle, traded or not.
    template <class EachLevel>
    void Add(const market::FootprintCandle& candle, EachLevel&& eachLevel) {
        const int admitted = printFilter_ == nullptr || printFilter_->count(candle.OpenTime()) > 0 ? 1 : 0;
        // Locals, so that the loop keeps them in registers; refreshed when the window moves.
        std::int64_t base = base_;
        std::uint64_t size = size_;
        double* volume = volume_.data();
        double* delta = delta_.data();
        int* prints = prints_.data();
        for (const auto [tick, level] : candle.Levels()) {
            eachLevel(tick, level);
            const double total = level.SellVolume + level.BuyVolume;
            if (!(total > 0)) continue;
            auto i = static_cast<std::uint64_t>(static_cast<std::int64_t>(tick) - base);
            if (i >= size) {
                if (!Cover(tick)) {
                    items_.push_back({tick, admitted, total, level.BuyVolume - level.SellVolume});
                    continue;
                }
                base = base_;
                size = size_;
                volume = volume_.data();
                delta = delta_.data();
                prints = prints_.data();
                i = static_cast<std::uint64_t>(static_cast<std::int64_t>(tick) - base);
            }
            volume[i] += total;
            delta[i] += level.BuyVolume - level.SellVolume;
            prints[i] += admitted;
        }
    }

    ProfileData Take();

private:
    struct Item {
        std::int32_t Tick;
        int Prints;
        double Volume;
        double Delta;
    };

    // Makes the window cover the tick; false (and the sums moved to items_) when it cannot.
    bool Cover(std::int32_t tick);
    void MoveWindow(std::int64_t base, std::int64_t size);

    const std::unordered_set<double>* printFilter_;
    bool sparse_ = false;
    std::int64_t base_ = 0;
    std::uint64_t size_ = 0;  // 0 once sparse, so every level takes the slow path
    std::vector<double> volume_, delta_;
    std::vector<int> prints_;
    std::vector<Item> items_;
};

}  // namespace vc::core::indicators
