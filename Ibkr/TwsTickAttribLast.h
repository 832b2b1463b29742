#pragma once

namespace vc::ibkr {

// Attributes of a trade tick.
struct TwsTickAttribLast {
    bool PastLimit = false;
    bool Unreported = false;

    bool operator==(const TwsTickAttribLast&) const = default;
};

}  // namespace vc::ibkr
