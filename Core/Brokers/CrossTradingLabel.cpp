/*
 * Builds the arrow label for a cross-traded chart instrument, and an empty string otherwise.
 */
#include "Core/Brokers/CrossTradingLabel.h"

namespace vc::core::brokers {

std::string CrossTradingLabel::For(const market::Instrument& chartInstrument) {
    if (!chartInstrument.IsCrossTrading()) return "";
    return chartInstrument.Symbol + " → " + chartInstrument.TradeSymbol;
}

}  // namespace vc::core::brokers
