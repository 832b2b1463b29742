/*
 * Sums volume, delta and print counts per tick and delivers them as ascending tick maps. While the
 * ticks lie close together, three parallel arrays hold the sums, with index i standing for tick
 * base_ + i. Once the span exceeds DenseSpanLimit, Cover turns the sums into a list of entries,
 * which Take later sorts and merges. The flag sparse_ tells which form is in use.
 */
#include "Core/Indicators/Profiles/ProfileAccumulator.h"

#include <algorithm>
#include <limits>

namespace vc::core::indicators {

// Returns true when the tick now has a place in the arrays and false when the list form applies.
// It does not test whether the tick is already inside the window: such a call would enlarge the
// window too.
bool ProfileAccumulator::Cover(std::int32_t tick) {
    if (sparse_) return false;
    const std::int64_t t = tick;
    if (size_ == 0) {
        // The first window puts the tick near the middle: tick 1000 gives 968 to 1031.
        MoveWindow(t - 32, 64);
        return true;
    }
    // The end is exclusive and held in 64 bits, so t + 1 cannot overflow at the highest tick.
    const std::int64_t end = base_ + static_cast<std::int64_t>(size_);
    const std::int64_t lo = std::min(base_, t);
    const std::int64_t hi = std::max(end, t + 1);
    if (hi - lo <= DenseSpanLimit) {
        // Twice the needed span, the spare room on the side that grew.
        const std::int64_t size = std::min(DenseSpanLimit, (hi - lo) * 2);
        // From a window of 968 to 1031, tick 1040 needs 73 places and gets 146, from 968 to 1113;
        // tick 960 needs 72 and gets 144, from 888 to 1031. The limit may cut the size. Doubling
        // keeps repeated growth in one direction from copying the arrays at every new tick.
        MoveWindow(t < base_ ? hi - size : lo, size);
        return true;
    }
    // Too wide: the sums so far become the first entries, in tick order.
    for (std::uint64_t i = 0; i < size_; ++i)
        if (volume_[i] > 0)
            items_.push_back({static_cast<std::int32_t>(base_ + static_cast<std::int64_t>(i)), prints_[i], volume_[i],
                              delta_[i]});
    // The state changes only after the loop above, which still needs size_ and the arrays.
    sparse_ = true;
    size_ = 0;
    volume_ = {};
    delta_ = {};
    prints_ = {};
    return false;
}

// Once sums exist, the new window must contain the old one whole, because the old arrays are
// copied in full at the offset between the two bases.
void ProfileAccumulator::MoveWindow(std::int64_t base, std::int64_t size) {
    // Every index stays a valid 32-bit tick.
    base = std::max<std::int64_t>(base, std::numeric_limits<std::int32_t>::min());
    // Near the top of the range the window is cut short: a base of 2147483600 leaves room for 48
    // ticks.
    size = std::min<std::int64_t>(size, std::int64_t{std::numeric_limits<std::int32_t>::max()} - base + 1);
    std::vector<double> volume(static_cast<std::size_t>(size), 0.0), delta(static_cast<std::size_t>(size), 0.0);
    std::vector<int> prints(static_cast<std::size_t>(size), 0);
    const auto offset = static_cast<std::size_t>(base_ - base);
    std::copy(volume_.begin(), volume_.end(), volume.begin() + static_cast<std::ptrdiff_t>(offset));
    std::copy(delta_.begin(), delta_.end(), delta.begin() + static_cast<std::ptrdiff_t>(offset));
    std::copy(prints_.begin(), prints_.end(), prints.begin() + static_cast<std::ptrdiff_t>(offset));
    volume_ = std::move(volume);
    delta_ = std::move(delta);
    prints_ = std::move(prints);
    // The base may be replaced only now, since the offset above was taken from the old one.
    base_ = base;
    size_ = static_cast<std::uint64_t>(size);
}

ProfileData ProfileAccumulator::Take() {
    std::vector<TickMap<double>::Entry> v, d;
    std::vector<TickMap<int>::Entry> p;
    if (!sparse_) {
        // A sum of positive volumes is positive, so a level traded is exactly one with volume > 0.
        for (std::uint64_t i = 0; i < size_; ++i) {
            if (!(volume_[i] > 0)) continue;
            const auto tick = static_cast<std::int32_t>(base_ + static_cast<std::int64_t>(i));
            v.push_back({tick, volume_[i]});
            d.push_back({tick, delta_[i]});
            // A level that traded without a counted print is left out here, so the print map can
            // hold fewer ticks than the other two.
            if (prints_[i] > 0) p.push_back({tick, prints_[i]});
        }
    } else {
        // Stable, so each tick's entries add up in the order they came.
        std::stable_sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) { return a.Tick < b.Tick; });
        // The inner loop moves i past all entries of one tick, so the outer loop has no step of
        // its own. Volumes 10 and 4 at tick 5 followed by 1 at tick 7 become 14 and 1.
        for (std::size_t i = 0; i < items_.size();) {
            const std::int32_t tick = items_[i].Tick;
            double volume = 0, delta = 0;
            int prints = 0;
            for (; i < items_.size() && items_[i].Tick == tick; ++i) {
                volume += items_[i].Volume;
                delta += items_[i].Delta;
                prints += items_[i].Prints;
            }
            v.push_back({tick, volume});
            d.push_back({tick, delta});
            if (prints > 0) p.push_back({tick, prints});
        }
    }
    // FromAscending gets its entries in rising tick order from both branches: the arrays are read
    // by index, and the list has been sorted and merged.
    return ProfileData{TickMap<double>::FromAscending(std::move(v)), TickMap<double>::FromAscending(std::move(d)),
                       TickMap<int>::FromAscending(std::move(p))};
}

}  // namespace vc::core::indicators
