#pragma once

#include <string>

namespace vc::core::quotes {

// One matching symbol reported by a broker's symbol search.
struct AssetCandidate {
    std::string Symbol;
    std::string SecType;
    std::string PrimaryExchange;
    std::string Currency;
    bool OffersFutures = false;  // futures are listed on it (indices)

    bool operator==(const AssetCandidate&) const = default;
};

}  // namespace vc::core::quotes
