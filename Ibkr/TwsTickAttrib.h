#pragma once

namespace vc::ibkr {

// Attributes of a tickPrice callback.
struct TwsTickAttrib {
    bool CanAutoExecute = false;
    bool PastLimit = false;
    bool PreOpen = false;

    bool operator==(const TwsTickAttrib&) const = default;
};

}  // namespace vc::ibkr
