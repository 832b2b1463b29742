#pragma once

#include <cstdint>
#include <string>

namespace vc::ibkr {

// A notice from the gateway or the link.
struct TwsMessage {
    std::int32_t Id = -1;   // the request or order it is about; -1 when none
    std::int32_t Code = 0;  // the TWS code; 502 when connecting failed, 0 for other failures of the link
    std::string Text;

    bool operator==(const TwsMessage&) const = default;
};

}  // namespace vc::ibkr
