#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Common/Numeric.h"

namespace vc::core::options {

// One trading class of options on one exchange, as the broker lists it. The two lists compare by
// identity: families built from separate lists differ even when the values are the same.
struct OptionFamily {
    std::string Exchange;
    std::string TradingClass;
    double Multiplier = 100;  // always above 0
    std::shared_ptr<const std::vector<std::string>> Expirations;  // "yyyyMMdd", ascending ordinally
    std::shared_ptr<const std::vector<double>> Strikes;  // above 0, distinct, ascending

    // A family from one broker answer: the multiplier text read by OptionContractText's
    // ParseMultiplier (100 when missing, unreadable or not above 0), the expiry codes sorted, the
    // strikes above 0 kept once each and sorted.
    static OptionFamily FromAnswer(std::string exchange, std::string tradingClass, std::string_view multiplier,
                                   std::vector<std::string> expirations, std::vector<double> strikes);

    bool operator==(const OptionFamily& o) const noexcept {
        return Exchange == o.Exchange && TradingClass == o.TradingClass &&
               common::SameDouble(Multiplier, o.Multiplier) && Expirations == o.Expirations && Strikes == o.Strikes;
    }
};

}  // namespace vc::core::options
