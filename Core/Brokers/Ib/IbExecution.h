#pragma once
// One execution (fill) of an order.

#include <cstdint>
#include <string>

#include "Core/Brokers/Ib/TimeWithOffset.h"
#include "Core/Common/Numeric.h"

namespace vc::core::brokers {

struct IbExecution {
    std::string ExecId;  // unique per execution; arrives again when executions are requested anew
    std::int32_t OrderId = 0;
    std::int32_t ConId = 0;
    std::string Side;  // "BOT" for a buy; any other value is a sell
    std::int32_t Shares = 0;
    double Price = 0;
    TimeWithOffset Time;
    std::string OrderRef;
    std::string Account;

    bool operator==(const IbExecution& o) const noexcept {
        return ExecId == o.ExecId && OrderId == o.OrderId && ConId == o.ConId && Side == o.Side && Shares == o.Shares &&
               common::SameDouble(Price, o.Price) && Time == o.Time && OrderRef == o.OrderRef && Account == o.Account;
    }
};

}  // namespace vc::core::brokers
