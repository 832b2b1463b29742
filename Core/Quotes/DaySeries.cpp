/*
 * Keeps one price per time bucket in a map ordered by bucket number, so Prices and Points come out
 * oldest first and Trim erases from the front. Seed fills only buckets that are still empty while
 * Sample overwrites, so history that arrives late does not replace live prices.
 */
#include "Core/Quotes/DaySeries.h"

#include <cmath>

#include "Core/Common/Numeric.h"

namespace vc::core::quotes {

bool DaySeries::IsValid(double price) noexcept { return price > 0 && std::isfinite(price); }

std::int64_t DaySeries::BucketOf(double timeSeconds) noexcept {
    // A time of 1000 s is 3.33 buckets, cut to bucket 3, which Points gives back as its start,
    // 900.
    return common::SaturateToInt64(std::trunc(timeSeconds / static_cast<double>(BucketSeconds)));
}

void DaySeries::Seed(const std::vector<std::pair<double, double>>& points) {
    for (const auto& [time, price] : points)
        if (IsValid(price)) priceByBucket_.try_emplace(BucketOf(time), price);
    Trim();
}

void DaySeries::Sample(double timeSeconds, double price) {
    if (!IsValid(price)) return;
    priceByBucket_[BucketOf(timeSeconds)] = price;
    Trim();
}

void DaySeries::Trim() {
    while (priceByBucket_.size() > MaxPoints) priceByBucket_.erase(priceByBucket_.begin());
}

std::vector<double> DaySeries::Prices() const {
    std::vector<double> out;
    out.reserve(priceByBucket_.size());
    for (const auto& [bucket, price] : priceByBucket_) out.push_back(price);
    return out;
}

std::vector<std::pair<double, double>> DaySeries::Points() const {
    std::vector<std::pair<double, double>> out;
    out.reserve(priceByBucket_.size());
    for (const auto& [bucket, price] : priceByBucket_)
        out.emplace_back(static_cast<double>(bucket) * static_cast<double>(BucketSeconds), price);
    return out;
}

}  // namespace vc::core::quotes
