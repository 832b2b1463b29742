#pragma once
// The market-data subscription request of one contract: trades and best bid and offer.

#include <cstdint>
#include <string>
#include <vector>

#include "Rithmic/Rti/request_market_data_update.pb.h"

namespace vc::rithmic {

class RithmicMarketDataRequest {
public:
    static constexpr int ReplyTemplate = 101;

    static rti::RequestMarketDataUpdate Subscribe(const std::string& symbol, const std::string& exchange);
    // The unsubscription as one encoded frame (sent without user_msg, no reply awaited).
    static std::vector<std::uint8_t> UnsubscribeFrame(const std::string& symbol, const std::string& exchange);
};

}  // namespace vc::rithmic
