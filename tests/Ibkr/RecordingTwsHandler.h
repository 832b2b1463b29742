/*
 * Turns the callbacks of a TWS client into text that a test can wait for and compare. ClientReader
 * calls ProcessMessages on its own thread, the callbacks append to the log under one mutex, and
 * each new line wakes the waiting tests. Where a callback also keeps a record, the record is
 * stored before its line, so a test that has seen the line will find the record. The client and
 * the handler must outlive the reader, which uses both by reference.
 */
#pragma once
// A TWS handler for tests: every callback becomes one line of a log ("TickByTickAllLast 7 2 …"),
// and the records the callbacks carry are kept whole. Thread-safe; tests wait on the log.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "Ibkr/ITwsHandler.h"
#include "Ibkr/TwsClient.h"

namespace vc::test {

// Fields are separated by spaces, and several texts that may be empty or contain spaces stand in
// brackets to keep the line readable. Flags are printed as 0 or 1, and neighbouring flags are
// joined without a space.
class RecordingTwsHandler : public ibkr::ITwsHandler {
public:
    // Holds its parts by value, because the callback receives them by reference and they need not
    // exist once it returns.
    struct OpenOrderCall {
        int OrderId;
        ibkr::TwsContract Contract;
        ibkr::TwsOrder Order;
        ibkr::TwsOrderState State;
    };
    // Kept whole because the log line shows just the request id and the execution id.
    struct ExecCall {
        int ReqId;
        ibkr::TwsContract Contract;
        ibkr::TwsExecution Execution;
    };

    // Returns a copy taken under the lock, so the caller can walk through it while the reader
    // thread goes on appending. The record getters below work the same way.
    std::vector<std::string> Log() const {
        std::lock_guard lock(mutex_);
        return log_;
    }
    std::vector<OpenOrderCall> OpenOrders() const {
        std::lock_guard lock(mutex_);
        return openOrders_;
    }
    std::vector<ExecCall> Executions() const {
        std::lock_guard lock(mutex_);
        return executions_;
    }
    std::vector<ibkr::TwsContractDetails> Details() const {
        std::lock_guard lock(mutex_);
        return details_;
    }
    // Lines of the log that start with this word.
    std::vector<std::string> Lines(const std::string& word) const {
        // Matches a whole word: "OpenOrder" finds "OpenOrder 5 Filled" but not "OpenOrderEnd". The
        // equality test covers callbacks without arguments, whose line is the word alone.
        std::vector<std::string> found;
        for (const std::string& line : Log())
            if (line == word || line.rfind(word + " ", 0) == 0) found.push_back(line);
        return found;
    }
    // The predicate runs with the mutex held, so it must use the log it is given; calling Log,
    // Lines or Add from it would lock the same mutex twice. Lines already present count, since the
    // predicate is tested before the first wait. On timeout the result is the predicate's last
    // value.
    bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& predicate,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return predicate(log_); });
    }
    // Waits for a line that starts with this text.
    bool WaitForLine(const std::string& prefix, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
        // The prefix is plain text, so "OpenOrder 1" also matches "OpenOrder 12 Filled"; a
        // trailing space pins the id. The search starts at the beginning of the log, so an older
        // line satisfies it at once.
        return WaitFor(
            [&](const std::vector<std::string>& log) {
                for (const std::string& line : log)
                    if (line.rfind(prefix, 0) == 0) return true;
                return false;
            },
            timeout);
    }
    // Public because ClientReader logs its read failures through it too. It takes the mutex
    // itself, so the caller must not hold it.
    void Add(std::string line) {
        {
            std::lock_guard lock(mutex_);
            log_.push_back(std::move(line));
        }
        // Notified after the lock is released, so a woken test can take the mutex at once. All
        // waiters are woken because each may have a different predicate.
        changed_.notify_all();
    }

    void Error(std::int32_t id, std::int64_t time, std::int32_t code, std::string_view message,
               std::string_view json) override {
        Add(fmt::format("Error {} {} {} [{}] [{}]", id, time, code, message, json));
    }
    void ConnectionClosed() override { Add("ConnectionClosed"); }
    void NextValidId(std::int32_t id) override { Add(fmt::format("NextValidId {}", id)); }
    void ManagedAccounts(std::string_view list) override { Add(fmt::format("ManagedAccounts {}", list)); }
    void CurrentTimeInMillis(std::int64_t ms) override { Add(fmt::format("CurrentTimeInMillis {}", ms)); }
    void TickPrice(std::int32_t id, std::int32_t field, double price, const ibkr::TwsTickAttrib& a) override {
        // The three flags form one group of digits: a price of 4500.25 in field 1 for id 7, with
        // just CanAutoExecute set, gives "TickPrice 7 1 4500.25 100".
        Add(fmt::format("TickPrice {} {} {} {}{}{}", id, field, price, int(a.CanAutoExecute), int(a.PastLimit),
                        int(a.PreOpen)));
    }
    void TickSize(std::int32_t id, std::int32_t field, double size) override {
        Add(fmt::format("TickSize {} {} {}", id, field, size));
    }
    void TickOptionComputation(const ibkr::TwsOptionComputation& o) override {
        Add(fmt::format("TickOptionComputation {} {} {} {} {} {} {} {} {} {} {}", o.TickerId, o.Field, o.TickAttrib,
                        o.ImpliedVol, o.Delta, o.OptPrice, o.PvDividend, o.Gamma, o.Vega, o.Theta, o.UndPrice));
    }
    void TickByTickAllLast(std::int32_t reqId, std::int32_t type, std::int64_t time, double price, double size,
                           const ibkr::TwsTickAttribLast& a, std::string_view exchange,
                           std::string_view special) override {
        // The two flags are one group, as in "10" for PastLimit alone, followed by the exchange
        // and the conditions in brackets.
        Add(fmt::format("TickByTickAllLast {} {} {} {} {} {}{} [{}] [{}]", reqId, type, time, price, size,
                        int(a.PastLimit), int(a.Unreported), exchange, special));
    }
    void TickByTickBidAsk(std::int32_t reqId, std::int64_t time, double bid, double ask, double bidSize, double askSize,
                          const ibkr::TwsTickAttribBidAsk& a) override {
        Add(fmt::format("TickByTickBidAsk {} {} {} {} {} {} {}{}", reqId, time, bid, ask, bidSize, askSize,
                        int(a.BidPastLow), int(a.AskPastHigh)));
    }
    void HistoricalData(std::int32_t reqId, const ibkr::TwsBarData& b) override {
        // The bar's time is text and is logged unchanged, whether it is a date or a number of
        // seconds.
        Add(fmt::format("HistoricalData {} [{}] {} {} {} {} {} {} {}", reqId, b.Time, b.Open, b.High, b.Low, b.Close,
                        b.Volume, b.Wap, b.BarCount));
    }
    void HistoricalDataEnd(std::int32_t reqId, std::string_view start, std::string_view end) override {
        Add(fmt::format("HistoricalDataEnd {} [{}] [{}]", reqId, start, end));
    }
    void HistoricalTicksLast(std::int32_t reqId, const std::vector<ibkr::TwsHistoricalTickLast>& ticks,
                             bool done) override {
        // A whole batch becomes one line, with each tick in parentheses after the id and the done
        // flag. An empty final batch for request 7 reads "HistoricalTicksLast 7 1".
        std::string text = fmt::format("HistoricalTicksLast {} {}", reqId, int(done));
        for (const auto& t : ticks)
            text += fmt::format(" ({} {}{} {} {} [{}] [{}])", t.Time, int(t.Attrib.PastLimit), int(t.Attrib.Unreported),
                                t.Price, t.Size, t.Exchange, t.SpecialConditions);
        Add(std::move(text));
    }
    void ContractDetails(std::int32_t reqId, const ibkr::TwsContractDetails& d) override {
        {
            // The lock covers just the record. It has to be released before Add, which locks the
            // same mutex, and the record has to come first so that it is there when the line wakes
            // a test.
            std::lock_guard lock(mutex_);
            details_.push_back(d);
        }
        Add(fmt::format("ContractDetails {} {} {}", reqId, d.Contract.ConId, d.Contract.LocalSymbol));
    }
    void ContractDetailsEnd(std::int32_t reqId) override { Add(fmt::format("ContractDetailsEnd {}", reqId)); }
    void SymbolSamples(std::int32_t reqId, const std::vector<ibkr::TwsContractDescription>& list) override {
        // One line for the whole answer, with a group in parentheses for each match. Derivative
        // types are joined by commas, and a match without any shows "[]".
        std::string text = fmt::format("SymbolSamples {}", reqId);
        for (const auto& d : list)
            text += fmt::format(" ({} {} {} {} {} [{}] [{}])", d.Contract.ConId, d.Contract.Symbol, d.Contract.SecType,
                                d.Contract.PrimaryExch, d.Contract.Currency, fmt::join(d.DerivativeSecTypes, ","),
                                d.Contract.Description);
        Add(std::move(text));
    }
    void SecurityDefinitionOptionParameter(std::int32_t reqId, std::string_view exchange, std::int32_t conId,
                                           std::string_view tradingClass, std::string_view multiplier,
                                           const std::vector<std::string>& expirations,
                                           const std::vector<double>& strikes) override {
        // Expirations and strikes keep the order in which they arrived, so a comparison with the
        // line also checks that order.
        Add(fmt::format("SecurityDefinitionOptionParameter {} {} {} {} {} [{}] [{}]", reqId, exchange, conId,
                        tradingClass, multiplier, fmt::join(expirations, ","), fmt::join(strikes, ",")));
    }
    void SecurityDefinitionOptionParameterEnd(std::int32_t reqId) override {
        Add(fmt::format("SecurityDefinitionOptionParameterEnd {}", reqId));
    }
    void OrderStatus(std::int32_t orderId, std::string_view status, double filled, double remaining, double avg,
                     std::int64_t permId, std::int32_t parentId, double lastFill, std::int32_t clientId,
                     std::string_view whyHeld, double mktCap) override {
        // WhyHeld is in brackets because it can be empty; the market cap price follows it as the
        // last field.
        Add(fmt::format("OrderStatus {} {} {} {} {} {} {} {} {} [{}] {}", orderId, status, filled, remaining, avg,
                        permId, parentId, lastFill, clientId, whyHeld, mktCap));
    }
    void OpenOrder(std::int32_t orderId, const ibkr::TwsContract& c, const ibkr::TwsOrder& o,
                   const ibkr::TwsOrderState& s) override {
        {
            std::lock_guard lock(mutex_);
            openOrders_.push_back({orderId, c, o, s});
        }
        // The line carries the id and the status alone; a test on prices or quantities reads
        // OpenOrders() after waiting for this line.
        Add(fmt::format("OpenOrder {} {}", orderId, s.Status));
    }
    void OpenOrderEnd() override { Add("OpenOrderEnd"); }
    void ExecDetails(std::int32_t reqId, const ibkr::TwsContract& c, const ibkr::TwsExecution& e) override {
        {
            std::lock_guard lock(mutex_);
            // Stored ahead of the line, as with open orders, so Executions() already holds it when
            // the line appears.
            executions_.push_back({reqId, c, e});
        }
        Add(fmt::format("ExecDetails {} {}", reqId, e.ExecId));
    }
    void ExecDetailsEnd(std::int32_t reqId) override { Add(fmt::format("ExecDetailsEnd {}", reqId)); }
    void Position(std::string_view account, const ibkr::TwsContract& c, double position, double avgCost) override {
        Add(fmt::format("Position {} {} {} {} {} {}", account, c.ConId, c.Symbol, c.LocalSymbol, position, avgCost));
    }
    void PositionEnd() override { Add("PositionEnd"); }
    void AccountSummary(std::int32_t reqId, std::string_view account, std::string_view tag, std::string_view value,
                        std::string_view currency) override {
        Add(fmt::format("AccountSummary {} {} {} {} {}", reqId, account, tag, value, currency));
    }
    void UpdateAccountValue(std::string_view key, std::string_view value, std::string_view currency,
                            std::string_view account) override {
        Add(fmt::format("UpdateAccountValue {} {} {} {}", key, value, currency, account));
    }
    void Pnl(std::int32_t reqId, double daily, double unrealized, double realized) override {
        Add(fmt::format("Pnl {} {} {} {}", reqId, daily, unrealized, realized));
    }

private:
    // Mutable, like the condition variable, so that the const getters and waits can lock. It
    // guards the log and the three record lists.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> log_;
    std::vector<OpenOrderCall> openOrders_;
    std::vector<ExecCall> executions_;
    std::vector<ibkr::TwsContractDetails> details_;
};

// Runs a client's reading loop on a thread of its own, logging each failure as "ReadError <text>".
class ClientReader {
public:
    // Starts reading at once, so the client must be connected beforehand: if IsConnected is false
    // at the first check, the loop ends and a later connection is not read. The thread captures
    // the client and the handler, not the reader itself.
    ClientReader(ibkr::TwsClient& client, RecordingTwsHandler& handler)
        : client_(client), thread_([&client, &handler] {
              while (client.IsConnected()) {
                  try {
                      client.ProcessMessages();
                  } catch (const std::exception& e) {
                      // A failed read does not end the loop; it becomes a log line that tests can
                      // wait for, and reading goes on while the client stays connected.
                      handler.Add(std::string("ReadError ") + e.what());
                  }
              }
          }) {}
    // Disconnects the client, then waits for the loop.
    ~ClientReader() {
        // The order matters: the loop runs as long as the client is connected, so joining first
        // could wait forever. The join is needed because destroying a running std::thread ends the
        // program.
        client_.Disconnect();
        thread_.join();
    }

private:
    ibkr::TwsClient& client_;
    std::thread thread_;
};

}  // namespace vc::test
