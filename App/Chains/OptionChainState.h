#pragma once

#include <optional>
#include <string>
#include <vector>

#include "App/Chains/ChainExpiry.h"
#include "Core/Market/Instrument.h"
#include "Core/Options/ChainRow.h"
#include "Core/Options/OptionFamily.h"

namespace vc::app::chains {

// What the option chain service publishes for its window: the underlying, its option families
// and upcoming expiries, the chosen one, the underlying's price, the shown strikes with their
// quotes and a status text.
struct OptionChainState {
    std::optional<core::market::Instrument> Underlying;
    std::vector<core::options::OptionFamily> Families;
    std::optional<core::options::OptionFamily> Family;
    std::vector<ChainExpiry> Expiries;
    std::optional<ChainExpiry> Expiry;
    std::optional<double> UnderlyingPrice;
    std::optional<double> AtTheMoney;
    std::vector<core::options::ChainRow> Rows;
    std::string Message;

    static OptionChainState Empty(std::string message) {
        OptionChainState state;
        state.Message = std::move(message);
        return state;
    }

    bool operator==(const OptionChainState&) const = default;
};

}  // namespace vc::app::chains
