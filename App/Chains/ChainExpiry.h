#pragma once

#include <string>

#include "Core/Options/ExpiryChoice.h"
#include "Core/Options/OptionFamily.h"

namespace vc::app::chains {

// One entry of the chain window's expiry chooser: an upcoming expiry of one option family.
struct ChainExpiry {
    core::options::ExpiryChoice Choice;
    core::options::OptionFamily Family;
    bool ShowFamily = false;  // the underlying has several families on its exchange

    // The choice's label, followed by " · " and the trading class when ShowFamily.
    std::string Label() const {
        return ShowFamily ? Choice.Label() + " · " + Family.TradingClass : Choice.Label();
    }

    bool operator==(const ChainExpiry&) const = default;
};

}  // namespace vc::app::chains
