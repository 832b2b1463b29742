#pragma once

#include <cstdint>
#include <string>

namespace vc::core::copy {

// A slave account of a copy group (or, among the members, the master with multiplier 1).
struct CopyLink {
    std::string Account;
    std::int32_t Multiplier = 1;  // the slave's quantity is the master's times this

    bool operator==(const CopyLink&) const = default;
};

}  // namespace vc::core::copy
