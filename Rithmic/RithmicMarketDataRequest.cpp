/*
 * Builds the subscribe and the unsubscribe request of a contract through one helper, so both carry
 * the same update bits and differ only in the request kind.
 */
#include "Rithmic/RithmicMarketDataRequest.h"

#include "Rithmic/RithmicFraming.h"

namespace vc::rithmic {

namespace {

rti::RequestMarketDataUpdate Build(const std::string& symbol, const std::string& exchange,
                                   rti::RequestMarketDataUpdate::Request kind) {
    rti::RequestMarketDataUpdate request;
    request.set_template_id(100);
    request.set_symbol(symbol);
    request.set_exchange(exchange);
    request.set_request(kind);
    request.set_update_bits(rti::RequestMarketDataUpdate::LAST_TRADE | rti::RequestMarketDataUpdate::BBO);
    return request;
}

}  // namespace

rti::RequestMarketDataUpdate RithmicMarketDataRequest::Subscribe(const std::string& symbol, const std::string& exchange) {
    return Build(symbol, exchange, rti::RequestMarketDataUpdate::SUBSCRIBE);
}

std::vector<std::uint8_t> RithmicMarketDataRequest::UnsubscribeFrame(const std::string& symbol,
                                                                     const std::string& exchange) {
    // Returned encoded because RithmicPlant::SendFrameAsync takes bytes, while Subscribe leaves
    // its message unencoded for RequestAsync, which takes a message and matches its reply.
    return RithmicFraming::Encode(Build(symbol, exchange, rti::RequestMarketDataUpdate::UNSUBSCRIBE));
}

}  // namespace vc::rithmic
