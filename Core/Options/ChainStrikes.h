#pragma once
// Which strikes the chain window shows.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vc::core::options {

class ChainStrikes {
public:
    // The strikes above 0, without duplicates, ascending: the one nearest to the price (the lower
    // on a tie) with up to `count` strikes on each side. Empty without strikes or when the price is
    // not above 0.
    static std::vector<double> Around(std::span<const double> strikes, std::int32_t count, double price);
    // The single strike nearest to the price, or none.
    static std::optional<double> AtTheMoney(std::span<const double> strikes, double price);
};

}  // namespace vc::core::options
