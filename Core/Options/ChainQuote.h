#pragma once
// Folds the broker's tick callbacks for one option into its current quote. Not synchronised: the
// holder serialises every call.

#include <cstdint>
#include <optional>

#include "Core/Options/ChainQuoteView.h"

namespace vc::core::options {

class ChainQuote {
public:
    // Bid (1, 66) and ask (2, 67) are set when usable and at least 0, last (4, 68) when usable and
    // above 0; any other value of those fields clears them. Other fields are ignored.
    void OnPrice(std::int32_t field, double price) noexcept;
    // Volume (8, 74) and open interest (27, 28) take a usable size of at least 0; nothing clears them.
    void OnSize(std::int32_t field, double size) noexcept;
    // Model computations (13, 83) only: an implied volatility above 0 and any usable delta are kept;
    // a value that fails its test leaves the stored one.
    void OnComputation(std::int32_t field, double impliedVolatility, double delta) noexcept;

    // The last price when known, else the mid of bid and ask when both are above 0, else none.
    std::optional<double> Reference() const noexcept;
    ChainQuoteView View() const noexcept { return quote_; }

    // A number from the broker is usable when finite and of magnitude below 1e15.
    static bool IsKnown(double value) noexcept;

private:
    ChainQuoteView quote_;
};

}  // namespace vc::core::options
