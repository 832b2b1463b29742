/*
 * Nets own executions into closed trades in memory and mirrors that state to a JSON file.
 * Construction reads the file through Load, Read and ReadPositions before the writer exists; from
 * then on RecordFill and the Forget methods change trades_, positions_ and the execution ids, and
 * Save hands a snapshot to the background writer, which turns it into text with Write. The members
 * belong to the caller's thread, except saveProblem_, which the writer's callback also sets and
 * saveMutex_ guards. Entries whose values are refused travel beside the used ones in unused_, so a
 * save puts their text back. The notices about them wait in refusals_ until the load has
 * succeeded.
 */
#include "Core/Journal/TradeJournal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Core/Common/AppLog.h"
#include "Core/Common/BackgroundFileWriter.h"
#include "Core/Common/Errors.h"
#include "Core/Common/FileNotices.h"
#include "Core/Common/JsonDocument.h"
#include "Core/Common/JsonFile.h"
#include "Core/Common/JsonPullReader.h"
#include "Core/Common/JsonWriter.h"
#include "Core/Common/StoredValues.h"

namespace vc::core::journal {

using brokers::ClosedTrade;
using common::AppLog;

namespace {

constexpr std::string_view What = "el diario de trades";

using Kind = common::JsonPullReader::Kind;

// Thrown out of Read to fail the whole load: a value of the wrong kind or a missing member.
struct Unusable {};

// Reads a null and says so; leaves any other value.
bool SkipNull(common::JsonPullReader& r) {
    if (r.Peek() != Kind::Null) return false;
    r.ReadNull();
    return true;
}

// Turns a failed check into the end of the load: Unusable is caught in Read, which clears what was
// read so far and returns false.
void Need(bool ok) {
    if (!ok) throw Unusable{};
}

void ReadText(common::JsonPullReader& r, std::string& out) {
    Need(r.Peek() == Kind::String);
    r.ReadString(out);
}

bool ReadFlag(common::JsonPullReader& r) {
    Need(r.Peek() == Kind::Boolean);
    return r.ReadBoolean();
}

// The range is checked before the cast so that no value is cut: 2147483648 fails the load instead
// of turning negative, as does a number that carries no Integer.
std::int32_t AsInt32(const common::JsonPullReader::Number& n) {
    Need(n.Integer && *n.Integer >= std::numeric_limits<std::int32_t>::min() &&
         *n.Integer <= std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(*n.Integer);
}

// Infinity and NaN fail the load here, so the comparisons in Refusal and the price arithmetic in
// RecordFill start from finite values.
double AsFinite(const common::JsonPullReader::Number& n) {
    Need(std::isfinite(n.Value));
    return n.Value;
}

common::JsonPullReader::Number ReadNumber(common::JsonPullReader& r) {
    Need(r.Peek() == Kind::Number);
    return r.ReadNumber();
}

// One trade object; every member but "account" must be present and not null. The members it
// repeats (the last occurrence is used) go to `repeated`.
ClosedTrade ReadTrade(common::JsonPullReader& r, std::string& key, std::vector<std::string>& repeated) {
    // One bit for each required member; All is their sum, 1 + 2 + … + 1024 = 2047. A new required
    // member needs the next bit, 2048, and All raised to 4095, or its absence goes unnoticed.
    enum : unsigned {
        Symbol = 1, Traded = 2, IsBuy = 4, Quantity = 8, EntryTime = 16, EntryPrice = 32, ExitTime = 64,
        ExitPrice = 128, TickSize = 256, PointValue = 512, IsReal = 1024, All = 2047
    };
    ClosedTrade t;
    unsigned seen = 0;
    std::vector<std::string> names;
    r.BeginObject();
    while (r.NextMember(key)) {
        // The check comes before the name is matched, so it covers "account" and unknown members
        // too. A name met three times enters `repeated` once and is told once.
        if (std::find(names.begin(), names.end(), key) == names.end()) names.push_back(key);
        else if (std::find(repeated.begin(), repeated.end(), key) == repeated.end()) repeated.push_back(key);
        unsigned bit = 0;
        if (key == "symbol") bit = Symbol;
        else if (key == "traded_symbol") bit = Traded;
        else if (key == "is_buy") bit = IsBuy;
        else if (key == "quantity") bit = Quantity;
        else if (key == "entry_time") bit = EntryTime;
        else if (key == "entry_price") bit = EntryPrice;
        else if (key == "exit_time") bit = ExitTime;
        else if (key == "exit_price") bit = ExitPrice;
        else if (key == "tick_size") bit = TickSize;
        else if (key == "point_value") bit = PointValue;
        else if (key == "is_real") bit = IsReal;
        else if (key == "account") {
            // "account" has no bit in `seen`: when missing it keeps its default, and a null
            // empties what an earlier occurrence set.
            if (SkipNull(r))
                t.Account.clear();
            else
                ReadText(r, t.Account);
            continue;
        } else {
            // Unknown members are passed over and not kept: once the trade is used, Write puts
            // back just the members it knows.
            r.SkipValue();
            continue;
        }
        if (SkipNull(r)) {
            // With repeated members the last one counts, null included: "symbol": "ES" followed by
            // "symbol": null takes the bit away again, and the check after the loop fails.
            seen &= ~bit;
            continue;
        }
        seen |= bit;
        switch (bit) {
            case Symbol: ReadText(r, t.Symbol); break;
            case Traded: ReadText(r, t.TradedSymbol); break;
            case IsBuy: t.IsBuy = ReadFlag(r); break;
            case Quantity: t.Quantity = AsInt32(ReadNumber(r)); break;
            case EntryTime: t.EntryTime = AsFinite(ReadNumber(r)); break;
            case EntryPrice: t.EntryPrice = AsFinite(ReadNumber(r)); break;
            case ExitTime: t.ExitTime = AsFinite(ReadNumber(r)); break;
            case ExitPrice: t.ExitPrice = AsFinite(ReadNumber(r)); break;
            case TickSize: t.TickSize = AsFinite(ReadNumber(r)); break;
            case PointValue: t.PointValue = AsFinite(ReadNumber(r)); break;
            case IsReal: t.IsReal = ReadFlag(r); break;
            default: break;
        }
    }
    // One incomplete trade fails the whole load, not just itself: without "is_real", `seen` ends
    // at 1023 and Need throws.
    Need(seen == All);
    return t;
}

std::string Shown(double value) { return common::StoredValues::Shown(common::JsonValue(value)); }

// Why a trade read from the file is no trade: every member whose value none can have, or nothing.
// A short trade is told by "is_buy", so its quantity is positive too.
std::string Refusal(const ClosedTrade& t) {
    // Collects each reason instead of stopping at the first, so a single notice names them
    // together. A price of 0 passes, while a tick size or point value of 0 does not.
    std::vector<std::string> why;
    if (t.Quantity < 1) why.push_back(fmt::format("«quantity» vale {}, que no es mayor que 0", t.Quantity));
    if (t.EntryPrice < 0) why.push_back(fmt::format("«entry_price» vale {}, que es menor que 0", Shown(t.EntryPrice)));
    if (t.ExitPrice < 0) why.push_back(fmt::format("«exit_price» vale {}, que es menor que 0", Shown(t.ExitPrice)));
    if (!(t.TickSize > 0)) why.push_back(fmt::format("«tick_size» vale {}, que no es mayor que 0", Shown(t.TickSize)));
    if (!(t.PointValue > 0))
        why.push_back(fmt::format("«point_value» vale {}, que no es mayor que 0", Shown(t.PointValue)));
    std::string text;
    // Joins the reasons as a Spanish list: one gives "a", two give "a y b", three give "a, b y c".
    for (std::size_t i = 0; i < why.size(); ++i) text += (i == 0 ? "" : i + 1 == why.size() ? " y " : ", ") + why[i];
    return text;
}

constexpr std::string_view Kept = "se conserva en el fichero sin usarlo.";

}  // namespace

// The session is left out, so keys that differ only by session share a name. Callers that match by
// name or write it must first make sure the session is empty, as Save and RecordFill do.
std::string TradeJournal::PositionKey::Name() const {
    std::string name = IsReal ? "1|" : "0|";
    name += Symbol;
    if (!Account.empty()) {
        name += '|';
        name += Account;
    }
    return name;
}

TradeJournal::TradeJournal(std::optional<std::filesystem::path> path) : path_(std::move(path)) {
    // Without a path writer_ stays null, which is what turns Save and Flush into no-ops.
    if (!path_) return;
    Load();
    // Created after Load, so nothing can be written while the file is still being read. The error
    // callback uses this object and so must not outlive it; the slow-write callback holds its own
    // copy of the file name.
    writer_ = std::make_unique<common::BackgroundFileWriter>(
        *path_, common::AtomicWriteOptions{.Naming = common::TempNaming::AppendSuffix, .KeepOriginalCopy = true},
        [this](const std::string& error) { OnWritten(error); },
        [file = path_->filename().string()](std::chrono::seconds running) {
            const std::string text = fmt::format("«{}» lleva {} s escribiéndose sin terminar (el disco o la carpeta no "
                                                 "responde): los últimos trades del diario aún no están guardados.",
                                                 file, running.count());
            AppLog::Warning(text);
            common::FileNotices::Add(text, {}, common::NoticeKind::Other);
        },
        common::BackgroundFileWriter::RetryAfter);
}

TradeJournal::~TradeJournal() {
    // The writer finishes what is waiting (a write that failed tried again) before the state it
    // reports into goes, within the exit's bound; what it could not write is told.
    if (writer_) {
        const bool ended = writer_->FlushFor(common::BackgroundFileWriter::EndWait);
        const std::string problem = SaveProblem();
        // Two cases are told: the wait ran out, or it ended with a failure still standing. A file
        // in the way counts as the second, since Save records that problem without submitting
        // anything.
        if (!ended || !problem.empty()) {
            const std::string text = fmt::format(
                "No se guardaron en «{}» los últimos cambios del diario ({} trade(s) en total): {}; el fichero sigue "
                "como se guardó la última vez.",
                path_->filename().string(), trades_.size(),
                ended ? problem : "su escritura no terminó a tiempo (el disco o la carpeta no responde)");
            AppLog::Warning(text);
            common::FileNotices::Add(text, {}, common::NoticeKind::Other);
        }
    }
    writer_.reset();
}

void TradeJournal::Load() {
    const common::JsonFile::Loaded loaded = common::JsonFile::LoadText(
        *path_, What, [this](std::string_view text) { return Read(text); }, common::LogLevel::Error, MaxFileBytes);
    // Both results are taken before Usable is looked at, because they matter most for a file that
    // could not be used: fileInTheWay_ is what keeps Save from overwriting it.
    loadWarning_ = loaded.Warning;
    fileInTheWay_ = loaded.StillInPlace;
    if (!loaded.Usable) {
        // Read clears after Unusable but not after a JsonError, which leaves it with the lists
        // half filled; clearing here covers both.
        Clear();
        return;
    }
    // The notices are told only now, since a load that fails part of the way through would have
    // announced entries of a journal that then starts empty.
    common::StoredValues::Teller tell(*path_);
    for (const Refused& refused : refusals_) tell(refused.Text);
    refusals_.clear();
}

// Resets what Read fills. The load warning and fileInTheWay_ are left alone, since Load sets them
// just before calling this.
void TradeJournal::Clear() {
    trades_.clear();
    executionOrder_.clear();
    seenExecutions_.clear();
    positions_.clear();
    unused_ = {};
    refusals_.clear();
}

void TradeJournal::DropOldestTrades() {
    if (trades_.size() <= MaxStoredTrades) return;
    const std::size_t dropped = trades_.size() - MaxStoredTrades;
    trades_.pop_front(dropped);
    // The counts in unused_ refer to positions in trades_, so they shift with it. With 20,003
    // trades, 3 go: a count of 5 becomes 2, and a count of 1 becomes 0, where min keeps the
    // unsigned subtraction from wrapping.
    for (auto& [before, entry] : unused_.Trades) before -= std::min(before, dropped);
}

// Fills the journal from the text in one forward pass. False means the document is not a journal;
// malformed JSON and repeated lists leave as exceptions instead.
bool TradeJournal::Read(std::string_view text) {
    common::JsonPullReader r(text);
    if (r.Peek() != Kind::Object) return false;
    try {
        std::string key;
        bool other = false;  // a member that is none of the journal's
        bool own = false;
        std::vector<std::string> lists;  // the journal's members read so far
        std::vector<std::string> repeated;
        r.BeginObject();
        while (r.NextMember(key)) {
            // A list of another kind is another document: the file is kept aside rather than
            // emptied by the next save; so is one that names a list twice, whose last occurrence
            // would drop what the earlier ones hold.
            const bool list = key == "trades" || key == "executions" || key == "positions";
            own = own || list;
            // A JsonError is not caught below, unlike Unusable, so its message naming the repeated
            // list reaches the caller.
            if (list && std::find(lists.begin(), lists.end(), key) != lists.end())
                throw common::JsonError(common::JsonFile::RepeatedRecords({key}));
            if (list) lists.push_back(key);
            if (key == "trades") {
                if (r.Peek() != Kind::Array) {
                    // A null stands for an empty list; any other kind that is not an array fails
                    // the load.
                    Need(SkipNull(r));
                    continue;
                }
                r.BeginArray();
                // The number starts at 1 and also counts skipped and refused elements, so a notice
                // points at the element's place in the file.
                for (std::size_t element = 1; r.NextElement(); ++element) {
                    if (r.Peek() != Kind::Object) {
                        r.SkipValue();
                        continue;
                    }
                    // Marks where the object starts: the text from here to the offset after
                    // ReadTrade is what unused_ keeps if the trade is refused.
                    const std::size_t start = r.Offset();
                    repeated.clear();
                    // ReadTrade reuses `key` as its buffer, so "trades" is gone from it
                    // afterwards. Nothing below in this branch may depend on its value.
                    ClosedTrade trade = ReadTrade(r, key, repeated);
                    for (const std::string& name : repeated)
                        refusals_.push_back({fmt::format("el trade {} de «trades» ({}) repite «{}»; se usa el último.",
                                                         element, trade.Symbol, name)});
                    const std::string refusal = Refusal(trade);
                    if (refusal.empty()) {
                        trades_.push_back(std::move(trade));
                        continue;
                    }
                    // Remembers the number of used trades ahead of it. For used, refused, used the
                    // count is 1, and Write puts the refused one after the first trade; refused
                    // neighbours share a count and keep their order.
                    unused_.Trades.emplace_back(trades_.size(), std::string(text.substr(start, r.Offset() - start)));
                    refusals_.push_back({fmt::format("el trade {} de «trades» ({}) no se carga: {}; {}", element,
                                                     trade.Symbol, refusal, Kept)});
                }
            } else if (key == "executions") {
                executionOrder_.clear();
                seenExecutions_.clear();
                if (r.Peek() != Kind::Array) {
                    Need(SkipNull(r));
                    continue;
                }
                r.BeginArray();
                std::string id;
                while (r.NextElement()) {
                    if (SkipNull(r)) continue;
                    ReadText(r, id);
                    // An id enters the order list only when it is new to the set, so both hold the
                    // same ids once each. RecordFill relies on this when it removes the oldest
                    // from both.
                    if (seenExecutions_.insert(id).second) executionOrder_.push_back(id);
                }
            } else if (key == "positions") {
                positions_.clear();
                unused_.Positions.clear();
                std::erase_if(refusals_, [](const Refused& refused) { return !refused.Position.empty(); });
                // Unlike the two lists, "positions" of another kind does not fail the load; the
                // journal then has no open positions.
                if (r.Peek() != Kind::Object) {
                    r.SkipValue();
                    continue;
                }
                ReadPositions(r, text);
            } else {
                other = true;
                r.SkipValue();
            }
        }
        r.Finish();
        // An empty object is an empty journal and passes. An object with unknown members passes
        // only if it also names one of the journal's own.
        Need(own || !other);
    } catch (const Unusable&) {
        Clear();
        return false;
    }
    // Trimmed once the whole document is read, because the newest trades are at the end of the
    // list.
    DropOldestTrades();
    return true;
}

// Reads each position member as a name and an array of quantity, average price and opening time. A
// usable one ends up in positions_, a refused one as its original text in unused_, which is why
// the source text is passed along.
void TradeJournal::ReadPositions(common::JsonPullReader& r, std::string_view text) {
    // An element of a position: a number, a null, or something else (skipped).
    struct Element {
        std::optional<common::JsonPullReader::Number> Number;
        bool IsNull = false;
    };
    std::string name;
    std::vector<std::string> names;
    r.BeginObject();
    while (r.NextMember(name)) {
        // A position named twice: the later replaces the earlier, and that is told.
        if (std::find(names.begin(), names.end(), name) != names.end())
            refusals_.push_back(
                {fmt::format("la posición abierta «{}» aparece más de una vez; se usa la última.", name)});
        else
            names.push_back(name);
        if (r.Peek() != Kind::Array) {
            r.SkipValue();
            continue;
        }
        Element elements[3];
        std::size_t count = 0;
        const std::size_t start = r.Offset();
        r.BeginArray();
        while (r.NextElement()) {
            Element e;
            const Kind kind = r.Peek();
            if (kind == Kind::Number)
                e.Number = r.ReadNumber();
            else if (kind == Kind::Null)
                e.IsNull = SkipNull(r);
            else
                r.SkipValue();
            // The bound protects the array of three, while the count goes on, so a longer list is
            // recognised below and not taken for a position.
            if (count < 3) elements[count] = e;
            ++count;
        }
        const std::size_t bar = name.find('|');
        // Another length or a name without a bar means it is not a position, and it is passed
        // over. Three elements of which one is no number fail the whole load instead.
        if (count != 3 || bar == std::string::npos) continue;
        for (const Element& e : elements) Need(e.Number.has_value());
        const std::size_t second = name.find('|', bar + 1);
        // Splits at the first two bars: in "1|ES|DU123" they are at 1 and 4, giving "ES" and
        // "DU123"; "0|MES" has no second bar and so an empty account. Further bars stay in the
        // account, and the session is left empty.
        PositionKey key{name.compare(0, bar, "1") == 0,
                        name.substr(bar + 1, second == std::string::npos ? std::string::npos : second - bar - 1),
                        second == std::string::npos ? std::string() : name.substr(second + 1)};
        const OpenPosition position{AsInt32(*elements[0].Number), AsFinite(*elements[1].Number),
                                    AsFinite(*elements[2].Number)};
        // A later member of the same name replaces an earlier one, used or not.
        std::erase_if(unused_.Positions, [&](const auto& kept) { return kept.first == name; });
        // Matches by Position, so the notice that a name is repeated, whose Position is empty,
        // stays.
        std::erase_if(refusals_, [&](const Refused& refused) { return refused.Position == name; });
        // The price of a flat position is not judged, as it holds nothing. A refused one also
        // removes the position an earlier member put under the key, so the last occurrence decides
        // here too.
        if (position.Quantity != 0 && position.AveragePrice < 0) {
            std::erase_if(positions_, [&](const PositionEntry& e) { return e.Key == key; });
            unused_.Positions.emplace_back(name, std::string(text.substr(start, r.Offset() - start)));
            refusals_.push_back({fmt::format("la posición abierta «{}» no se carga: su precio medio vale {}, que es "
                                             "menor que 0; {}",
                                             name, Shown(position.AveragePrice), Kept),
                                 name});
            continue;
        }
        // Overwriting in place keeps one entry for each key, which Find depends on because it
        // returns the first match.
        if (PositionEntry* existing = Find(key.IsReal, key.Symbol, key.Account, key.Session))
            existing->Position = position;
        else
            positions_.push_back({std::move(key), position});
    }
}

std::vector<ClosedTrade> TradeJournal::TradesFor(std::string_view symbol) const {
    std::vector<ClosedTrade> out;
    for (const ClosedTrade& t : trades_)
        if (t.Symbol == symbol) out.push_back(t);
    return out;
}

// The pointer leads into the positions_ vector, so adding or erasing an entry can leave it
// dangling; look it up again after such a change.
TradeJournal::PositionEntry* TradeJournal::Find(bool isReal, std::string_view symbol, std::string_view account,
                                                std::string_view session) {
    for (PositionEntry& e : positions_)
        if (e.Key.IsReal == isReal && e.Key.Symbol == symbol && e.Key.Account == account && e.Key.Session == session)
            return &e;
    return nullptr;
}

const TradeJournal::PositionEntry* TradeJournal::Find(bool isReal, std::string_view symbol, std::string_view account,
                                                      std::string_view session) const {
    return const_cast<TradeJournal*>(this)->Find(isReal, symbol, account, session);
}

std::optional<TradeJournal::OpenPosition> TradeJournal::PositionOf(bool isReal, std::string_view symbol,
                                                                   std::string_view account,
                                                                   std::string_view session) const {
    if (const PositionEntry* e = Find(isReal, symbol, account, session)) return e->Position;
    return std::nullopt;
}

std::vector<ClosedTrade> TradeJournal::RecordFill(std::string_view symbol, std::string_view tradedSymbol,
                                                  double tickSize, double pointValue, bool isReal, bool isBuy,
                                                  std::int32_t quantity, double price, double timestamp,
                                                  std::string_view executionId, std::string_view account,
                                                  std::string_view session) {
    const PositionEntry* before = Find(isReal, symbol, account, session);
    const std::int64_t held = before ? before->Position.Quantity : 0;
    // Computed in 64 bits before anything changes: holding 2147483647 and buying 1 gives
    // 2147483648, which is refused below instead of overflowing.
    const std::int64_t after = held + (isBuy ? quantity : -static_cast<std::int64_t>(quantity));
    // Comes before the id is remembered, so an execution refused here does not block a later
    // usable report with the same id.
    if (quantity < 1 || !std::isfinite(tickSize) || !std::isfinite(pointValue) || !std::isfinite(price) ||
        !std::isfinite(timestamp) || std::llabs(after) > std::numeric_limits<std::int32_t>::max()) {
        AppLog::Warning(fmt::format("El diario de trades no registra la ejecución \"{}\" de {}: cantidad {}, precio {}, "
                                    "hora {}, tick {}, valor del punto {}",
                                    executionId, symbol, quantity, price, timestamp, tickSize, pointValue));
        return {};
    }

    // 1. Only broker executions are told apart by id (see the header).
    if (isReal && !executionId.empty()) {
        std::string id(executionId);
        // A repeat leaves before the stale-position wait is reset, so it changes nothing at all.
        if (seenExecutions_.contains(id)) return {};
        seenExecutions_.insert(id);
        executionOrder_.push_back(std::move(id));
        while (executionOrder_.size() > MaxStoredExecutions) {
            // The set goes first because it looks the id up by a reference to the front element,
            // which the pop destroys.
            seenExecutions_.erase(executionOrder_.front());
            executionOrder_.pop_front();
        }
    }

    // 2. Any own execution restarts the stale-position wait.
    PositionKey key{isReal, std::string(symbol), std::string(account), std::string(session)};
    brokerFlatSince_.erase(key);

    // 3. The journal's own position of the key replaces one the file held unused.
    if (session.empty() && !unused_.Positions.empty())
        std::erase_if(unused_.Positions, [name = key.Name()](const auto& kept) { return kept.first == name; });
    PositionEntry* entry = Find(isReal, symbol, account, session);
    if (!entry) {
        positions_.push_back({std::move(key), OpenPosition{}});
        entry = &positions_.back();
    }
    OpenPosition& p = entry->Position;

    // 4.
    const std::int32_t signedQuantity = isBuy ? quantity : -quantity;
    std::vector<ClosedTrade> closed;

    // A flat position is neither case, so its next fill goes to the opening branch.
    const bool against = (p.Quantity > 0 && !isBuy) || (p.Quantity < 0 && isBuy);
    if (against) {
        // 5. Closing (and perhaps reversing).
        const std::int32_t closedQuantity = std::min(quantity, std::abs(p.Quantity));
        // Built before the position changes, since a reversal overwrites the side, average price
        // and opening time it needs. Holding 3 and selling 5 closes 3.
        closed.push_back(ClosedTrade{std::string(symbol), std::string(tradedSymbol), p.Quantity > 0, closedQuantity,
                                     p.OpenedAt, p.AveragePrice, timestamp, price, tickSize, pointValue, isReal,
                                     std::string(account)});
        p.Quantity += signedQuantity;
        if (p.Quantity == 0) {
            // The sign now tells what happened. Long 3 and sell 5 leaves -2, on the fill's own
            // side: a reversal, so the rest starts at this price and time. Long 3 and sell 1
            // leaves 2, which keeps its average and opening time.
            p.AveragePrice = 0;
        } else if ((p.Quantity > 0) == isBuy) {
            p.AveragePrice = price;
            p.OpenedAt = timestamp;
        }
        trades_.push_back(closed.back());
        DropOldestTrades();
    } else {
        // 6. Opening or adding.
        const double size = std::abs(p.Quantity);
        // Average weighted by size: 2 at 100 plus 1 at 103 gives (200 + 103) / 3 = 101. From flat
        // the size is 0 and the result is the fill's price; shorts work alike because the size is
        // absolute.
        p.AveragePrice = (p.AveragePrice * size + quantity * price) / (size + quantity);
        // Must be tested before the quantity is updated, or an opening could not be told from an
        // addition.
        if (p.Quantity == 0) p.OpenedAt = timestamp;
        p.Quantity += signedQuantity;
    }

    Save();
    // Raised last, when the state is complete and handed to Save, so a handler that reads the
    // journal sees this fill. Openings and additions are saved without raising it.
    if (!closed.empty()) Changed();
    return closed;
}

bool TradeJournal::ForgetStaleOpenPosition(bool isReal, std::string_view symbol, double nowSeconds,
                                           std::string_view account) {
    const auto at = std::find_if(positions_.begin(), positions_.end(), [&](const PositionEntry& e) {
        return e.Key.IsReal == isReal && e.Key.Symbol == symbol && e.Key.Account == account && e.Key.Session.empty();
    });
    if (at == positions_.end() || at->Position.Quantity == 0) return false;
    // Too young a position sets no mark either, so the 30 s start after the 120 s. Opened at 1000:
    // a call at 1110 does nothing, 1130 sets the mark, 1150 still waits and 1160 drops it.
    if (nowSeconds - at->Position.OpenedAt < StalePositionGraceSeconds) return false;
    const auto mark = brokerFlatSince_.find(at->Key);
    if (mark != brokerFlatSince_.end()) {
        if (nowSeconds - mark->second < BrokerFlatGraceSeconds) return false;
        brokerFlatSince_.erase(mark);
        positions_.erase(at);
        Save();
        return true;
    }
    brokerFlatSince_.emplace(at->Key, nowSeconds);
    return false;
}

void TradeJournal::ForgetOpenPositions(bool isReal) {
    // Takes the positions of simulated sessions too. Marks left in brokerFlatSince_ do no harm,
    // because a new position on the key comes from RecordFill, which erases its mark.
    std::erase_if(positions_, [isReal](const PositionEntry& e) { return e.Key.IsReal == isReal; });
    Save();
}

void TradeJournal::ForgetOpenPosition(bool isReal, std::string_view symbol, std::string_view account,
                                      std::string_view session) {
    const std::size_t dropped = std::erase_if(positions_, [&](const PositionEntry& e) {
        return e.Key.IsReal == isReal && e.Key.Symbol == symbol && e.Key.Account == account && e.Key.Session == session;
    });
    brokerFlatSince_.erase(PositionKey{isReal, std::string(symbol), std::string(account), std::string(session)});
    // A session's position is not in the file, so dropping one leaves nothing to save.
    if (dropped > 0 && session.empty()) Save();
}

// Static and fed with copies, so the writer thread can run it while the journal changes. Positions
// must come without a session, or several would share one member name.
std::string TradeJournal::Write(const TradeList& trades, const ChunkedList<std::string>& executions,
                                const std::vector<std::pair<PositionKey, OpenPosition>>& positions,
                                const Unused& unused) {
    common::JsonWriter w;
    w.BeginObject();
    w.Key("trades");
    w.BeginArray();
    std::size_t kept = 0;
    // Writes the unused trades due once `count` used ones are out. `kept` only moves forward,
    // which needs the counts in ascending order; Read appends them so and DropOldestTrades keeps
    // that order.
    const auto keptBefore = [&](std::size_t count) {
        for (; kept < unused.Trades.size() && unused.Trades[kept].first <= count; ++kept)
            w.Value(common::JsonDocument::Parse(unused.Trades[kept].second));
    };
    std::size_t written = 0;
    for (const ClosedTrade& t : trades) {
        // Passes the count before this trade: an unused entry with count 1 is skipped ahead of the
        // first trade and written ahead of the second.
        keptBefore(written++);
        w.BeginObject();
        w.Key("symbol");
        w.String(t.Symbol);
        w.Key("traded_symbol");
        w.String(t.TradedSymbol);
        w.Key("is_buy");
        w.Boolean(t.IsBuy);
        w.Key("quantity");
        w.Integer(t.Quantity);
        w.Key("entry_time");
        w.Number(t.EntryTime);
        w.Key("entry_price");
        w.Number(t.EntryPrice);
        w.Key("exit_time");
        w.Number(t.ExitTime);
        w.Key("exit_price");
        w.Number(t.ExitPrice);
        w.Key("tick_size");
        w.Number(t.TickSize);
        w.Key("point_value");
        w.Number(t.PointValue);
        w.Key("is_real");
        w.Boolean(t.IsReal);
        w.Key("account");
        w.String(t.Account);
        w.EndObject();
    }
    // The largest count releases what remains, such as refused trades that followed the last used
    // one.
    keptBefore(std::numeric_limits<std::size_t>::max());
    w.EndArray();
    w.Key("executions");
    w.BeginArray();
    for (const std::string& id : executions) w.String(id);
    w.EndArray();
    w.Key("positions");
    w.BeginObject();
    std::unordered_set<std::string> names;
    for (const auto& [key, position] : positions) {
        if (position.Quantity == 0) continue;
        names.insert(key.Name());
        w.Key(key.Name());
        w.BeginArray();
        // ReadPositions takes these by index, so their order and number must stay the same.
        w.Integer(position.Quantity);
        w.Number(position.AveragePrice);
        w.Number(position.OpenedAt);
        w.EndArray();
    }
    for (const auto& [name, value] : unused.Positions) {
        if (names.contains(name)) continue;
        w.Key(name);
        w.Value(common::JsonDocument::Parse(value));
    }
    w.EndObject();
    w.EndObject();
    return w.Take();
}

void TradeJournal::Save() {
    if (!writer_) return;
    // Reported as a failed write on the caller's thread. OnWritten ignores a repeat of the same
    // text, so further saves do not log it again.
    if (fileInTheWay_) {
        OnWritten(fmt::format("no se sobrescribe \"{}\", que no se pudo leer ni apartar", path_->filename().string()));
        return;
    }
    std::vector<std::pair<PositionKey, OpenPosition>> positions;
    positions.reserve(positions_.size());
    for (const PositionEntry& e : positions_)
        if (e.Position.Quantity != 0 && e.Key.Session.empty()) positions.emplace_back(e.Key, e.Position);
    // Everything is captured by value because the text is built later, while the journal may
    // already be changing. Nothing in this function may be captured by reference or through
    // `this`.
    writer_->Submit(
        [trades = trades_, executions = executionOrder_, positions = std::move(positions), unused = unused_] {
            return Write(trades, executions, positions, unused);
        });
}

void TradeJournal::OnWritten(const std::string& error) {
    bool started = false;
    {
        std::lock_guard lock(saveMutex_);
        // An unchanged result is silent, be it a success after a success or the same error from
        // another try. Past this point an empty error means recovery.
        if (error == saveProblem_) return;
        started = saveProblem_.empty();
        saveProblem_ = error;
    }
    if (error.empty()) {
        AppLog::Info("El diario de trades se ha vuelto a guardar");
        return;
    }
    AppLog::Error("No se pudo guardar el diario de trades: " + error);
    // Raised only on the step from no problem to a problem; a different error afterwards is logged
    // alone. The lock is already released, so a handler may call SaveProblem without deadlock.
    if (started) SaveFailed(error);
}

std::string TradeJournal::SaveProblem() const {
    std::lock_guard lock(saveMutex_);
    return saveProblem_;
}

void TradeJournal::Flush() {
    if (writer_) writer_->Flush();
}

}  // namespace vc::core::journal
