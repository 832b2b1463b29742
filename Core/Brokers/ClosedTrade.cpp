#include "Core/Brokers/ClosedTrade.h"

#include <cstdlib>

#include "Core/Brokers/Money.h"
#include "Core/Common/NumberFormat.h"

namespace vc::core::brokers {

std::string ClosedTrade::ResultText() const {
    const std::int64_t ticks = Ticks();
    return common::FormatInteger(ticks, "+0;-0;+0") + (std::llabs(ticks) == 1 ? " tick" : " ticks") + " · " +
           Money::Signed(Dollars(), "USD", 2);
}

}  // namespace vc::core::brokers
