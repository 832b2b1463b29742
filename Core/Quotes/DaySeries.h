#pragma once
// One day of prices in 5-minute buckets for the quotes tab's small line. Not thread-safe.

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace vc::core::quotes {

class DaySeries {
public:
    static constexpr std::int64_t BucketSeconds = 300;
    static constexpr size_t MaxPoints = 300;

    // Points of history: the first valid price of a bucket wins.
    void Seed(const std::vector<std::pair<double, double>>& points);
    // A live price: the latest valid price of a bucket wins.
    void Sample(double timeSeconds, double price);

    std::vector<double> Prices() const;
    // (bucket start in seconds, price), oldest first.
    std::vector<std::pair<double, double>> Points() const;

    static bool IsValid(double price) noexcept;

    // Drops the oldest buckets beyond MaxPoints.
    void Trim();

private:
    static std::int64_t BucketOf(double timeSeconds) noexcept;

    std::map<std::int64_t, double> priceByBucket_;
};

}  // namespace vc::core::quotes
