#pragma once
// The contract an instrument trades under, for callers that only need its id: a stock's first
// contract, a future's front month (FrontMonth::Pick with its margin), without measuring liquidity.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "Core/Market/Instrument.h"
#include "Ibkr/FrontContractResolverOptions.h"
#include "Ibkr/ResolvedContract.h"
#include "Ibkr/TwsContract.h"
#include "Ibkr/TwsGateway.h"

namespace vc::ibkr {

class FrontContractResolver {
public:

    // Sends a contract-details request under an id.
    using Request = std::function<void(std::int32_t requestId, const TwsContract& contract)>;

    using Options = FrontContractResolverOptions;

    // Asks for the instrument's contracts (symbol, security type, exchange, currency, primary
    // exchange) and waits for their end. A TimeoutError "IBKR no respondió con los contratos de
    // <symbol> en <seconds> s"; an InvalidOperationError "IBKR no devolvió contratos para <symbol>
    // en <exchange>" when none fits; the link's error when it is down.
    static boost::asio::awaitable<ResolvedContract> ResolveAsync(std::shared_ptr<TwsGateway> link,
                                                                 core::market::Instrument instrument,
                                                                 Options options = {});
};

}  // namespace vc::ibkr
