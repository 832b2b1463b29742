#pragma once

#include <cstdint>
#include <string>

namespace vc::ibkr {

// The contract chosen for an instrument.
struct ResolvedContract {
    std::int32_t ConId = 0;
    std::string LocalSymbol;

    bool operator==(const ResolvedContract&) const = default;
};

}  // namespace vc::ibkr
