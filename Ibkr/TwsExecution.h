#pragma once

#include <cstdint>
#include <string>

namespace vc::ibkr {

// One execution as the execDetails callback reports it.
struct TwsExecution {
    std::int32_t OrderId = 0;
    std::string ExecId;
    std::string Time;  // "yyyyMMdd-HH:mm:ss" (UTC) or "yyyyMMdd HH:mm:ss zone"
    std::string AcctNumber;
    std::string Exchange;
    std::string Side;  // "BOT" or "SLD"
    double Shares = 0;
    double Price = 0;
    std::int64_t PermId = 0;
    std::int32_t ClientId = 0;
    std::int32_t Liquidation = 0;
    double CumQty = 0;
    double AvgPrice = 0;
    std::string OrderRef;
    std::string EvRule;
    double EvMultiplier = 0;
    std::string ModelCode;
    std::int32_t LastLiquidity = 0;
    bool PendingPriceRevision = false;
    std::string Submitter;

    bool operator==(const TwsExecution&) const = default;
};

}  // namespace vc::ibkr
