#pragma once
// The trade journal: turns the own executions that the trading sessions report into closed trades
// by netting them per (real or simulated, chart symbol, account label) against an average entry
// price, and keeps the trades, the positions still open and the execution ids already seen in
// "trades.json":
//   {"trades": [{"symbol", "traded_symbol", "is_buy", "quantity", "entry_time", "entry_price",
//                "exit_time", "exit_price", "tick_size", "point_value", "is_real", "account"}, …],
//    "executions": ["id", …],
//    "positions": {"1|ES|DU123": [quantity, average price, opened at], "0|MES": […], …}}
// At most 20,000 trades (the oldest go) and 5,000 execution ids.
//
// A simulated session's position is its own: every panel trading the simulated account runs a
// session of its own, and a fill of one never closes another's position. Such a position is keyed
// by its session as well and lives as long as the journal (the session's book dies with the
// session), so it is never written; the positions a file holds keep their key and stay as read.
//
// Only executions of broker accounts are told apart by their ids: a broker may report one
// execution again (after a reconnection), and its ids name executions for good. The simulated
// account reports every fill exactly once but numbers its executions afresh in every session
// ("SIM-1", "SIM-2", …) and several sessions may run at once, so its ids are neither checked nor
// remembered.
//
// Used on one thread (the UI thread); `Changed` is raised there, after the in-memory update. The
// file is written by a writer thread of its own: every change hands it the new state, the newest
// state wins, and the destructor writes what is still waiting, waiting for it at most
// BackgroundFileWriter::EndWait (what is left unwritten is told, as a write that runs long is). A
// failed write is logged and raised as `SaveFailed` (on the writer thread) when saving starts
// failing; it is tried again every BackgroundFileWriter::RetryAfter, with the next change and at
// the end, where a failure still standing is told. A file that cannot be used at load (unreadable, not JSON, a value of the wrong kind, a
// root that is not an object, "trades" or "executions" neither a list nor null, an object of other
// members only) is moved aside as "trades.json.corrupt-<time>" with an Error in
// the log, and `LoadWarning` says so for the user; the journal then starts empty.
//
// A trade of the file that is no trade (a quantity below 1, a negative price, a tick size or point
// value not above 0) and an open position at a negative average price are left out of the journal,
// told (StoredValues) and kept in the file as they were written: every save writes them back, a
// trade at its place among the trades, until a fill on the position's key replaces it.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "Core/Brokers/ClosedTrade.h"
#include "Core/Common/CatchingCombiner.h"
#include "Core/Journal/ChunkedList.h"

namespace vc::core::common {
class BackgroundFileWriter;
class JsonPullReader;
}

namespace vc::core::journal {

class TradeJournal {
public:
    static constexpr std::string_view FileName = "trades.json";
    static constexpr std::size_t MaxStoredTrades = 20000;
    static constexpr std::size_t MaxStoredExecutions = 5000;
    // The largest file read: several times what MaxStoredTrades trades and their positions take.
    static constexpr std::uintmax_t MaxFileBytes = 128u << 20;
    static constexpr double StalePositionGraceSeconds = 120;
    static constexpr double BrokerFlatGraceSeconds = 30;

    using TradeList = ChunkedList<brokers::ClosedTrade>;

    // One netted position the journal holds open.
    struct OpenPosition {
        std::int32_t Quantity = 0;  // positive long, negative short, 0 flat
        double AveragePrice = 0;    // 0 when flat
        double OpenedAt = 0;        // epoch seconds of the execution that opened (or reversed) it

        bool operator==(const OpenPosition&) const = default;
    };

    // Real or simulated, the chart symbol, the account label, and the simulated session whose
    // position it is (empty: the account's one position, as a broker keeps it); strings compared
    // ordinally.
    struct PositionKey {
        bool IsReal = false;
        std::string Symbol;
        std::string Account;
        std::string Session;

        // The member name in the file: "1|ES|DU123", "0|MES" (only keys without a session are written).
        std::string Name() const;
        auto operator<=>(const PositionKey&) const = default;
    };

    // Loads the file at the path; without a path nothing is ever read or written.
    explicit TradeJournal(std::optional<std::filesystem::path> path);
    // Writes what is still waiting.
    ~TradeJournal();

    TradeJournal(const TradeJournal&) = delete;
    TradeJournal& operator=(const TradeJournal&) = delete;

    const std::optional<std::filesystem::path>& Path() const noexcept { return path_; }

    // The stored trades, oldest first: the journal's own list, which later changes update. A copy
    // is cheap and keeps what it saw.
    const TradeList& Trades() const noexcept { return trades_; }
    std::vector<brokers::ClosedTrade> TradesFor(std::string_view symbol) const;

    // Records one own execution; the trade it closed (none when it closed nothing, repeats an
    // execution already recorded, or cannot be used: a quantity below 1, a number that is not
    // finite, a position beyond the 32-bit range; the log says why). `session` names the simulated
    // session whose position the execution moves; empty for a broker account.
    std::vector<brokers::ClosedTrade> RecordFill(std::string_view symbol, std::string_view tradedSymbol,
                                                 double tickSize, double pointValue, bool isReal, bool isBuy,
                                                 std::int32_t quantity, double price, double timestamp,
                                                 std::string_view executionId, std::string_view account,
                                                 std::string_view session = {});

    // Drops the stored position of the key when the broker has been reported flat on two calls at
    // least 30 s apart with no execution on the key in between, and the position is at least 120 s
    // old at the later call; true when it was dropped.
    bool ForgetStaleOpenPosition(bool isReal, std::string_view symbol, double nowSeconds, std::string_view account);
    // Drops every stored position of the real or the simulated side.
    void ForgetOpenPositions(bool isReal);
    // Drops the stored position of one key (a session that was closed).
    void ForgetOpenPosition(bool isReal, std::string_view symbol, std::string_view account,
                            std::string_view session = {});

    // The stored position of a key (flat entries included); none when there is no entry.
    std::optional<OpenPosition> PositionOf(bool isReal, std::string_view symbol, std::string_view account,
                                           std::string_view session = {}) const;

    // The Spanish warning of a file that could not be used at load; empty otherwise.
    const std::string& LoadWarning() const noexcept { return loadWarning_; }
    // The reason the last write failed; empty when it succeeded (any thread).
    std::string SaveProblem() const;
    // Returns once every change so far has been written or has failed.
    void Flush();

    // A change closed at least one trade (after the in-memory update).
    boost::signals2::signal<void(), common::CatchingCombiner> Changed{common::CatchingCombiner("TradeJournal.Changed")};
    // Writing the file started failing (on the writer thread, or on the caller's when an unusable
    // file is in the way): the Spanish reason.
    boost::signals2::signal<void(const std::string&), common::CatchingCombiner> SaveFailed{
        common::CatchingCombiner("TradeJournal.SaveFailed")};

    // What the file held that the journal does not use, as written: trade objects with the count of
    // trades before them, and position members by name.
    struct Unused {
        std::vector<std::pair<std::size_t, std::string>> Trades;
        std::vector<std::pair<std::string, std::string>> Positions;
    };

    // The file's content of a state; positions whose quantity is 0 are left out. The unused entries
    // are written back, a position only while no position of the state has its name.
    static std::string Write(const TradeList& trades, const ChunkedList<std::string>& executions,
                             const std::vector<std::pair<PositionKey, OpenPosition>>& positions,
                             const Unused& unused = {});

private:
    struct PositionEntry {
        PositionKey Key;
        OpenPosition Position;
    };
    // What the load left out and why, told once it succeeded.
    struct Refused {
        std::string Text;
        std::string Position;  // the member name of a position; empty for a trade
    };

    void Load();
    void Clear();
    bool Read(std::string_view text);
    void ReadPositions(common::JsonPullReader& r, std::string_view text);
    void DropOldestTrades();
    void Save();
    void OnWritten(const std::string& error);
    PositionEntry* Find(bool isReal, std::string_view symbol, std::string_view account, std::string_view session);
    const PositionEntry* Find(bool isReal, std::string_view symbol, std::string_view account,
                              std::string_view session) const;

    const std::optional<std::filesystem::path> path_;
    TradeList trades_;
    ChunkedList<std::string> executionOrder_;
    std::unordered_set<std::string> seenExecutions_;
    std::vector<PositionEntry> positions_;  // in order of creation
    std::map<PositionKey, double> brokerFlatSince_;
    Unused unused_;
    std::vector<Refused> refusals_;
    std::string loadWarning_;
    bool fileInTheWay_ = false;  // an unusable file could not be moved aside: never overwrite it

    mutable std::mutex saveMutex_;
    std::string saveProblem_;
    std::unique_ptr<common::BackgroundFileWriter> writer_;
};

}  // namespace vc::core::journal
