#pragma once
// The front-month contract of an instrument (root symbol and exchange), asked of a logged-in
// ticker plant once: later rolls are not followed.

#include <optional>
#include <stop_token>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "Core/Market/Instrument.h"

namespace vc::rithmic {

class RithmicPlant;

class RithmicContracts {
public:
    // The first non-empty trading_symbol of the reply; none when the gateway names none. Request
    // failures reach the caller unchanged.
    static boost::asio::awaitable<std::optional<std::string>> FrontMonthAsync(RithmicPlant& plant,
                                                                               const core::market::Instrument& instrument,
                                                                               std::stop_token cancellation = {});
};

}  // namespace vc::rithmic
