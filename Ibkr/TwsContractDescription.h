/*
 * Pairs a contract with its derivative types; SymbolSamples fills seven contract fields, so Strike
 * and Exchange keep their defaults.
 */
#pragma once

#include <string>
#include <vector>

#include "Ibkr/TwsContract.h"

namespace vc::ibkr {

// One match of reqMatchingSymbols.
struct TwsContractDescription {
    TwsContract Contract;
    std::vector<std::string> DerivativeSecTypes;

    bool operator==(const TwsContractDescription&) const = default;
};

}  // namespace vc::ibkr
