#pragma once

#include <string>

namespace vc::ibkr {

// The state part of an open-order callback.
struct TwsOrderState {
    std::string Status;

    bool operator==(const TwsOrderState&) const = default;
};

}  // namespace vc::ibkr
