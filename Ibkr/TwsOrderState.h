#pragma once

#include <string>

#include "Ibkr/TwsProtocol.h"

namespace vc::ibkr {

// The state part of an open-order callback; the margin and commission figures come with the answer
// to a what-if order (texts as the broker formats them; numbers unset when not sent).
struct TwsOrderState {
    std::string Status;
    std::string InitMarginChange;
    std::string MaintMarginChange;
    double CommissionAndFees = TwsProtocol::UnsetDouble;
    std::string CommissionAndFeesCurrency;
    std::string MarginCurrency;
    std::string WarningText;

    bool operator==(const TwsOrderState&) const = default;
};

}  // namespace vc::ibkr
