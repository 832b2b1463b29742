#pragma once

#include <string>

#include "Core/Market/Instrument.h"

namespace vc::core::brokers {

class CrossTradingLabel {
public:
    // "ES → MES" when the chart's instrument is traded through another contract; else empty.
    static std::string For(const market::Instrument& chartInstrument);
};

}  // namespace vc::core::brokers
