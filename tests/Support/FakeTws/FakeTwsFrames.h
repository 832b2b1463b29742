/*
 * Offers static builders whose results are plain lists of text, so a caller can inspect, alter or
 * compare a message before it becomes bytes. A builder's result goes through Frame once on its way
 * out, while Split serves the other direction and takes a body whose length has already been read.
 * Sizes and quantities are passed as text and written unchanged; doubles go through Num.
 */
#pragma once
// The gateway's messages as a fake gateway writes them: each builder lists the fields of one
// message as the TWS API publishes its layout at the given server version (197 to 200), and
// TwsFrame puts a field list on the wire (4-byte big-endian length, fields each ended by NUL).
// Independent of the client's own encoders.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Support/FakeTws/FakeTwsRecords.h"

namespace vc::test {

using FakeFields = std::vector<std::string>;

// Has only static members, so there is nothing to construct and no order of calls between
// builders; the order of messages is up to the caller.
class FakeTwsFrames {
public:
    // A field must not contain a NUL, since the reader would take it as the end of that field and
    // shift all that follow.
    static std::string Frame(const FakeFields& fields);
    // The fields of a frame body (without its length).
    static FakeFields Split(std::string_view body);
    // A number as the fake writes it: shortest round-trip text.
    static std::string Num(double value);

    // The only builder without a message id in front; it has to be the first frame a client
    // receives.
    static FakeFields ServerVersion(int version, const std::string& connectionTime);
    static FakeFields NextValidId(int orderId);
    static FakeFields ManagedAccounts(const std::string& accounts);
    // The default time is a constant, 2024-03-01 09:00 UTC in epoch milliseconds, so the same call
    // gives the same bytes in each run.
    static FakeFields Error(int id, int code, const std::string& text, std::int64_t timeMs = 1709283600000);
    static FakeFields CurrentTimeInMillis(std::int64_t ms);
    static FakeFields ContractData(int reqId, const FakeContractDetails& details);
    static FakeFields ContractDataEnd(int reqId);
    static FakeFields HistoricalData(int reqId, const std::vector<FakeBar>& bars);
    static FakeFields HistoricalDataEnd(int reqId, const std::string& start, const std::string& end);
    // Pass done as false for all parts of a split answer but the last.
    static FakeFields HistoricalTicksLast(int reqId, const std::vector<FakeTick>& ticks, bool done);
    // The defaults describe a plain trade on CME without attributes or special conditions.
    static FakeFields TickByTickAllLast(int reqId, std::int64_t time, double price, const std::string& size,
                                        int mask = 0, const std::string& exchange = "CME",
                                        const std::string& special = "");
    static FakeFields TickByTickBidAsk(int reqId, std::int64_t time, double bid, double ask, const std::string& bidSize,
                                       const std::string& askSize, int mask = 0);
    static FakeFields TickPrice(int tickerId, int field, double price, const std::string& size, int mask = 0);
    static FakeFields TickSize(int tickerId, int field, const std::string& size);
    static FakeFields TickOptionComputation(int tickerId, int field, int tickAttrib, double impliedVol, double delta,
                                            double optPrice, double pvDividend, double gamma, double vega, double theta,
                                            double undPrice);
    static FakeFields Position(const FakePosition& position);
    static FakeFields PositionEnd();
    // Pass the version announced to the receiving connection; it decides how many fields end the
    // record.
    static FakeFields OpenOrder(int version, const FakeOrder& order);
    static FakeFields OpenOrderEnd();
    static FakeFields OrderStatus(int orderId, const std::string& status, const std::string& filled,
                                  const std::string& remaining, double avgFillPrice, std::int64_t permId, int parentId,
                                  double lastFillPrice, int clientId, const std::string& whyHeld = "",
                                  double mktCapPrice = 0);
    // Depends on the version in the same way as OpenOrder, with one field more from 198 on.
    static FakeFields ExecDetails(int version, int reqId, const FakeExecution& execution);
    static FakeFields ExecDetailsEnd(int reqId);
    static FakeFields AccountSummary(int reqId, const std::string& account, const std::string& tag,
                                     const std::string& value, const std::string& currency);
    static FakeFields AccountValue(const std::string& key, const std::string& value, const std::string& currency,
                                   const std::string& account);
    static FakeFields Pnl(int reqId, double daily, double unrealized, double realized);
    // Each pair holds a contract and the derivative security types offered on it; the second list
    // may be empty.
    static FakeFields SymbolSamples(int reqId,
                                    const std::vector<std::pair<FakeContract, std::vector<std::string>>>& matches);
    static FakeFields SecDefOptParameter(int reqId, const std::string& exchange, int underlyingConId,
                                         const std::string& tradingClass, const std::string& multiplier,
                                         const std::vector<std::string>& expirations,
                                         const std::vector<double>& strikes);
    static FakeFields SecDefOptParameterEnd(int reqId);
};

}  // namespace vc::test
