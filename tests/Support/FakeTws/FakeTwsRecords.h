#pragma once
// What a fake gateway script holds: contracts, bars, ticks, orders, executions and positions, with
// the values the real gateway would send. Numbers go on the wire as the fake writes them.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vc::test {

struct FakeContract {
    int ConId = 0;
    std::string Symbol;
    std::string SecType = "FUT";
    std::string LastTradeDateOrContractMonth;
    double Strike = 0;
    std::string Right;
    std::string Multiplier;
    std::string Exchange = "CME";
    std::string PrimaryExchange;
    std::string Currency = "USD";
    std::string LocalSymbol;
    std::string TradingClass;
};

struct FakeContractDetails {
    FakeContract Contract;
    std::string MarketName;
    double MinTick = 0.25;
    std::string LongName;
    std::string TimeZoneId = "US/Central";
    std::string ValidExchanges = "CME,QBALGO";
    std::string TradingHours = "20240301:1700-20240302:1600";
    std::string LiquidHours = "20240301:0830-20240301:1500";
};

struct FakeBar {
    std::string Time;
    double Open = 0, High = 0, Low = 0, Close = 0;
    std::string Volume = "0";  // decimal text
    std::string Wap = "0";
    int Count = 0;
};

struct FakeTick {
    std::int64_t Time = 0;
    double Price = 0;
    std::string Size = "1";
    std::string Exchange = "CME";
};

// The answer to one historical-tick request: pages sent in parts (the last marked done), or an
// error on the request's id.
struct FakeTickReply {
    std::vector<std::vector<FakeTick>> Parts;
    int ErrorCode = 0;
    std::string ErrorText;
    bool NoAnswer = false;  // leave the request unanswered
};

struct FakeOrder {
    int OrderId = 0;
    FakeContract Contract;
    std::string Action = "BUY";
    std::string TotalQuantity = "1";
    std::string OrderType = "LMT";
    std::string LmtPrice;  // empty: unset
    std::string AuxPrice;
    std::string Tif = "DAY";
    std::string OcaGroup;
    int OcaType = 0;
    std::string Account = "DU111111";
    std::string OrderRef;
    int ClientId = 0;
    std::int64_t PermId = 0;
    bool OutsideRth = false;
    std::string Status = "Submitted";
    // Contracts filled so far: the answer to reqAllOpenOrders follows the order with its status, as
    // the gateway does; empty: no status follows.
    std::string Filled;
    // The answer to a what-if order.
    bool WhatIf = false;
    std::string InitMarginChange;
    std::string MaintMarginChange;
    std::string Commission;  // empty: unset
    std::string CommissionCurrency;
    std::string MarginCurrency;
    std::string WarningText;
    // Parts of the record that change its length.
    std::string DeltaNeutralOrderType;
    std::string HedgeType;
    std::string HedgeParam;
    std::string AlgoStrategy;
    std::vector<std::pair<std::string, std::string>> AlgoParams;
};

struct FakeExecution {
    int OrderId = 0;
    FakeContract Contract;
    std::string ExecId;
    std::string Time;
    std::string Account = "DU111111";
    std::string Exchange = "CME";
    std::string Side = "BOT";
    std::string Shares = "1";
    double Price = 0;
    std::int64_t PermId = 0;
    int ClientId = 0;
    std::string OrderRef;
    std::string Submitter = "trader1";
};

struct FakePosition {
    std::string Account = "DU111111";
    FakeContract Contract;
    std::string Quantity = "0";
    double AverageCost = 0;
};

}  // namespace vc::test
