/*
 * Runs the market data of one instrument over a gateway link: it finds the contract, subscribes to
 * its trades and quotes, and loads candles for the chart and the side series. Start connects the
 * link's signals and asks for contracts; the end of that answer leads to Proceed, at once or after
 * a comparison of volumes, and Proceed sends the other requests. Answers are matched by request
 * id, so an id that was replaced or zeroed is no longer heard. Callbacks and timer steps run
 * through Guarded, which lets Stop wait for them. A feed starts once; a later connection needs a
 * new one.
 */
#include "Ibkr/IbkrTickFeed.h"

#include <exception>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include <fmt/format.h>
#include <boost/asio/steady_timer.hpp>
#include <boost/signals2/connection.hpp>

#include "Core/Common/AppLog.h"
#include "Core/Common/LocalTime.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Common/WorkerPool.h"
#include "Core/History/HistoryRequestPlanner.h"
#include "Ibkr/ContractLiquidity.h"
#include "Ibkr/FrontMonth.h"
#include "Ibkr/TwsBars.h"
#include "Ibkr/TwsClient.h"
#include "Ibkr/TwsOrders.h"
#include "Ibkr/TwsProtocol.h"

namespace vc::ibkr {

using core::common::AppLog;
using core::market::FootprintCandle;
using Candidate = FrontMonth::Candidate;

namespace {

// Seconds since the epoch, cut to whole milliseconds: 1700000000123 ms becomes 1700000000.123.
double SystemNow() {
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
    return static_cast<double>(ms.time_since_epoch().count()) / 1000.0;
}

// Puts the local day count into a sys_days without a zone conversion, so that it compares directly
// with the dates of ParseExpiry. Late in the evening it stays on the local day even if UTC has
// moved to the next.
std::chrono::sys_days FeedLocalToday() {
    const auto local = std::chrono::floor<std::chrono::days>(core::common::LocalNow());
    return std::chrono::sys_days(local.time_since_epoch());
}

}  // namespace

// Lives in a shared_ptr so that link handlers and timers can hold weak references to it. A
// callback that is running holds a strong one, which keeps the object alive if the feed is
// destroyed meanwhile.
class IbkrTickFeed::Core final : public std::enable_shared_from_this<Core> {
public:
    // A historyDays of zero or less takes the timeframe's default, or 0 without a timeframe. That
    // default is read from timeframe_, which must therefore stay declared before historyDays_.
    // Empty Today and Now functions are replaced here, so later code calls them without a check.
    Core(std::shared_ptr<TwsGateway> link, core::market::Instrument instrument, TradeCallback onTrade,
         QuoteCallback onQuote, std::optional<core::market::Timeframe> timeframe, int historyDays,
         HistoryCallback onHistory, std::vector<SideHistory> sideHistories,
         std::shared_ptr<core::history::IHistoryCache> cache, Options options)
        : link_(std::move(link)),
          instrument_(std::move(instrument)),
          onTrade_(std::move(onTrade)),
          onQuote_(std::move(onQuote)),
          timeframe_(std::move(timeframe)),
          historyDays_(historyDays > 0 ? historyDays : (timeframe_ ? timeframe_->DefaultHistoryDays : 0)),
          onHistory_(std::move(onHistory)),
          sideHistories_(std::move(sideHistories)),
          cache_(std::move(cache)),
          today_(options.Today ? std::move(options.Today) : FeedLocalToday),
          now_(options.Now ? std::move(options.Now) : SystemNow),
          liquidityWait_(options.LiquidityWait),
          requestTimeout_(options.RequestTimeout) {}

    TwsGateway::Event<void(std::int32_t, const std::string&)> ContractResolved{
        core::common::CatchingCombiner("IbkrTickFeed.ContractResolved")};
    TwsGateway::Event<void(const std::string&)> Failed{core::common::CatchingCombiner("IbkrTickFeed.Failed")};
    TwsGateway::Event<void(const std::string&)> HistoryMissing{core::common::CatchingCombiner("IbkrTickFeed.HistoryMissing")};
    TwsGateway::Event<void(const std::string&)> Unanswered{core::common::CatchingCombiner("IbkrTickFeed.Unanswered")};

    void Start() {
        {
            std::lock_guard lock(lifeMutex_);
            // startedOnce_ stays set after Stop, so a second Start does nothing, even on a stopped
            // feed.
            if (startedOnce_) return;
            startedOnce_ = true;
            const std::weak_ptr<Core> weak = weak_from_this();
            // Makes a link handler from a member function. It holds the feed weakly, so a
            // connected signal doesn't keep it alive, and it passes through Guarded, so a call
            // that comes after Stop is dropped.
            const auto guarded = [weak](auto member) {
                return [weak, member](auto&&... args) {
                    if (const auto self = weak.lock()) self->Guarded([&] { ((*self).*member)(args...); });
                };
            };
            subscriptions_.emplace_back(link_->ContractDetailsReceived.connect(guarded(&Core::OnDetails)));
            subscriptions_.emplace_back(link_->ContractDetailsEnded.connect(guarded(&Core::OnDetailsEnded)));
            subscriptions_.emplace_back(link_->TradeReceived.connect(guarded(&Core::OnTrade)));
            subscriptions_.emplace_back(link_->QuoteReceived.connect(guarded(&Core::OnQuote)));
            subscriptions_.emplace_back(link_->HistoricalBarReceived.connect(guarded(&Core::OnBar)));
            subscriptions_.emplace_back(link_->HistoricalBarsEnded.connect(guarded(&Core::OnBarsEnded)));
            subscriptions_.emplace_back(link_->MessageReceived.connect(guarded(&Core::OnMessage)));
            subscriptions_.emplace_back(link_->AnsweringAgain.connect(guarded(&Core::OnAnsweringAgain)));
            subscriptions_.emplace_back(link_->BrokerLinkRestored.connect(guarded(&Core::OnBrokerLinkRestored)));
            // Set after the handlers are connected: what arrives earlier is dropped by Guarded,
            // and no request of this feed is out yet.
            started_ = true;
        }
        // A failure to send reaches the caller with the feed already started and its handlers
        // connected; Stop undoes that.
        AskForContracts();
    }

    // Holding gate_ exclusively makes Stop wait for callbacks on other threads and keeps new ones
    // out. Called from within one of this feed's own callbacks it skips the gate, because that
    // thread already holds it shared and would wait for itself.
    void Stop() {
        std::unique_lock<std::shared_mutex> gate;
        if (insideCallbackOf_ != this) gate = std::unique_lock(gate_);
        std::lock_guard lock(lifeMutex_);
        // Just the call that turns started_ off goes on, so stopping twice, or stopping and then
        // destroying, cancels once.
        if (!started_.exchange(false)) return;
        subscriptions_.clear();
        {
            std::lock_guard liquidity(liquidityMutex_);
            // A cancelled wait ends with an error code and does nothing. If its handler was
            // already queued as due, the cleared started_ stops it in Guarded.
            if (timer_) timer_->cancel();
        }
        {
            std::lock_guard details(detailsMutex_);
            if (detailsTimer_) detailsTimer_->cancel();
        }
        // The ids become 0 before the cancels are sent, and 0 matches no tick, so late trades and
        // quotes are ignored. History requests are not cancelled; their answers find no handler
        // connected.
        const std::int32_t allLast = allLastId_.exchange(0);
        const std::int32_t bidAsk = bidAskId_.exchange(0);
        try {
            const auto client = link_->Client();
            if (allLast != 0) client->CancelTickByTickData(allLast);
            if (bidAsk != 0) client->CancelTickByTickData(bidAsk);
        } catch (const std::exception&) {
            // The link is down: the subscriptions went with it.
        }
        bidKnown_ = askKnown_ = false;
        lastBid_ = lastAsk_ = 0;
    }

    // Asks again for one side series, outside the sequence of Proceed. Returns false while no
    // contract is chosen, as there is nothing to ask for yet; true means that the request was
    // sent, and the candles come later through side.OnHistory.
    bool ReloadHistory(SideHistory side, bool storeInCache) {
        TwsContract contract;
        {
            std::lock_guard lock(contractMutex_);
            if (!chosen_) return false;
            contract = contract_;
        }
        const std::int32_t id = link_->NextRequestId();
        // Both texts are taken before side is moved into the request below.
        const std::string duration = TwsBars::DurationFor(side.EffectiveDays());
        const std::string barSize(side.Timeframe.IbBarSize);
        {
            // Registered before it is sent, so an answer that comes at once on another thread
            // finds its entry. Having an entry in reloads_, true or false, is also what marks the
            // request as a reload.
            std::lock_guard lock(sideMutex_);
            sideRequests_[id] = SideRequest{std::move(side), {}, Clock::now()};
            reloads_[id] = storeInCache;
        }
        link_->RequestHistoricalBars(id, contract, duration, barSize);
        return true;
    }

    // Empty until Proceed has a contract.
    std::string LocalSymbol() const {
        std::lock_guard lock(contractMutex_);
        return localSymbol_;
    }

private:
    using Clock = std::chrono::steady_clock;

    // A side series on its way: the bars gather here until the end message. Ended marks a
    // delivered series whose entry stays in the map, so that a repeated end or a silence of the
    // gateway doesn't load it again.
    struct SideRequest {
        SideHistory Side;
        std::vector<TwsBar> Bars;
        Clock::time_point SentAt;
        bool Ended = false;
    };

    // Runs a callback of the link or the timer while the feed is started; Stop waits for it.
    template <class F>
    void Guarded(F&& f) {
        // A callback nested in another one of this feed, on the same thread, already holds gate_.
        // Locking it a second time could deadlock with a Stop that is waiting in between.
        if (insideCallbackOf_ == this) {
            f();
            return;
        }
        std::shared_lock lock(gate_);
        // Checked with the gate held: once Stop has had its turn, a callback that was waiting here
        // finds false and leaves.
        if (!started_) return;
        // The pointer may belong to another feed whose callback led to this one. It is put back on
        // both ways out, so that the other feed still knows that it is inside its own callback.
        Core* const outer = insideCallbackOf_;
        insideCallbackOf_ = this;
        try {
            f();
        } catch (...) {
            insideCallbackOf_ = outer;
            throw;
        }
        insideCallbackOf_ = outer;
    }

    // ---- contract choice ----

    // Sends the contract request (again) and waits requestTimeout_ for its answer: a gateway that
    // lost it (silent while the link was rebuilt) is asked once more. Any of the requests sent may
    // answer; the first whole answer counts. Throws when the link is down (nothing is awaited then).
    void AskForContracts() {
        const std::int32_t id = link_->NextRequestId();
        {
            std::lock_guard lock(detailsMutex_);
            if (detailsEnded_) return;
            // The lookup itself creates an empty list, and having one is what makes the id
            // awaited. Earlier ids stay in the map, each with its own list, so the rows of two
            // answers don't mix.
            detailsRequests_[id];
            detailsSentAt_ = Clock::now();
        }
        TwsContract contract;
        contract.Symbol = instrument_.Symbol;
        contract.SecType = instrument_.SecType;
        contract.Exchange = instrument_.Exchange;
        contract.Currency = instrument_.Currency;
        contract.PrimaryExch = instrument_.PrimaryExchange;
        link_->RequestContractDetails(id, contract);
        std::lock_guard lock(detailsMutex_);
        // The request went out with the mutex free, so its answer may already be in, and then no
        // timer is wanted. Stop clears started_ before it takes this mutex: either the false is
        // seen here or Stop finds the timer and cancels it.
        if (detailsEnded_ || !started_) return;
        if (!detailsTimer_)
            detailsTimer_ = std::make_unique<boost::asio::steady_timer>(core::common::WorkerPool::Shared().get_executor());
        // Setting a new expiry cancels a wait still pending on the timer, so asking again from
        // elsewhere leaves one wait, not two.
        detailsTimer_->expires_after(requestTimeout_);
        WhenDue(*detailsTimer_, &Core::OnContractsUnanswered, "IBKR: no se pudo volver a pedir el contrato");
    }

    // Runs `step` when the timer ends (not when it is cancelled, nor once the feed is gone), as the
    // link's callbacks run; a failure is logged with `failure`.
    void WhenDue(boost::asio::steady_timer& timer, void (Core::*step)(), const char* failure) {
        // The handler runs on a pool thread with no caller to take an exception, so a failure of
        // the step is caught and logged here. The timer has to outlive this call; it is a member
        // of the feed, reached again through the weak pointer.
        timer.async_wait([weak = weak_from_this(), step, failure](const boost::system::error_code& ec) {
            if (ec) return;
            const auto self = weak.lock();
            if (!self) return;
            try {
                self->Guarded([&] { ((*self).*step)(); });
            } catch (...) {
                AppLog::Warning(failure, std::current_exception());
            }
        });
    }

    void OnContractsUnanswered() {
        int attempt = 0;
        {
            std::lock_guard lock(detailsMutex_);
            if (detailsEnded_) return;
            // One id is in the map after the first request, so the first repeat is reported as
            // attempt 2. The lock ends here because AskForContracts takes the same mutex.
            attempt = static_cast<int>(detailsRequests_.size()) + 1;
        }
        AppLog::Warning(fmt::format("IBKR no respondió a la petición del contrato de {} en {} s: se pide de nuevo "
                                    "(intento {})",
                                    instrument_.Symbol,
                                    core::common::FormatNumber(std::chrono::duration<double>(requestTimeout_).count(), "0.#"),
                                    attempt));
        Unanswered(fmt::format("IBKR no responde a la petición del contrato de {}: se vuelve a pedir…", instrument_.Symbol));
        try {
            // Arms the timer again, so the question is repeated after each requestTimeout_ until
            // an answer or a refusal comes. If it throws, no timer is set and the repeats end.
            AskForContracts();
        } catch (const std::exception& e) {
            // The link went down: the driver builds a new feed on the next link.
            AppLog::Warning(fmt::format("IBKR: no se pudo volver a pedir el contrato de {}: {}", instrument_.Symbol, e.what()));
        }
    }

    // A refused contract request is an answer: the choice ends there and nothing is asked again.
    bool TakeRefusedContracts(std::int32_t reqId) {
        // A refusal of one of the requests sent closes them all, and the cleared map makes later
        // answers unknown. False tells OnMessage that the id isn't a contract request still
        // awaited, so it goes on to the history ids.
        std::lock_guard lock(detailsMutex_);
        if (detailsEnded_ || !detailsRequests_.contains(reqId)) return false;
        detailsRequests_.clear();
        detailsEnded_ = true;
        if (detailsTimer_) detailsTimer_->cancel();
        return true;
    }

    void OnDetails(std::int32_t reqId, const TwsContractDetails& details) {
        std::lock_guard lock(detailsMutex_);
        if (detailsEnded_) return;
        const auto it = detailsRequests_.find(reqId);
        // The link's signals also carry answers to requests that this feed didn't send or no
        // longer awaits; these are skipped.
        if (it == detailsRequests_.end()) return;
        it->second.push_back(
            {details.Contract.ConId, details.Contract.LocalSymbol, details.Contract.LastTradeDateOrContractMonth});
    }

    void OnDetailsEnded(std::int32_t reqId) {
        {
            std::lock_guard lock(detailsMutex_);
            if (detailsEnded_) return;
            const auto it = detailsRequests_.find(reqId);
            if (it == detailsRequests_.end()) return;
            // The first whole answer wins. detailsEnded_ keeps a second one from getting here,
            // which is why candidates_ can be read afterwards without this mutex.
            candidates_ = std::move(it->second);
            detailsRequests_.clear();
            detailsEnded_ = true;
            if (detailsTimer_) detailsTimer_->cancel();
        }
        // A stock has no expiry to choose by, so the first row of the answer is taken.
        if (instrument_.IsStock()) {
            Proceed(FirstCandidate());
            return;
        }
        const std::vector<Candidate> nearest = ContractLiquidity::Nearest(candidates_);
        // With fewer than two contracts there are no volumes to compare, and the date alone
        // decides.
        if (nearest.size() < 2) {
            Proceed(FrontMonth::Pick(candidates_, today_(), FrontMonth::MarginDays));
            return;
        }
        // Held until the timer exists. An answer that comes on another thread meanwhile waits in
        // OnBar or OnBarsEnded, so Decide finds the complete list of requests and a timer to
        // cancel.
        std::lock_guard lock(liquidityMutex_);
        std::vector<std::pair<std::int32_t, std::int32_t>> requests;
        for (const Candidate& c : nearest) {
            const std::int32_t id = link_->NextRequestId();
            liquidityRequests_[id] = c.ConId;
            requests.emplace_back(id, c.ConId);
        }
        for (const auto& [id, conId] : requests)
            link_->RequestHistoricalBars(id, TwsOrders::ContractFor(conId, instrument_.Exchange), LiquidityDuration,
                                         LiquidityBarSize);
        // Limits the wait for volumes: when it ends, Decide works with those that have come.
        timer_ = std::make_unique<boost::asio::steady_timer>(core::common::WorkerPool::Shared().get_executor(),
                                                             liquidityWait_);
        WhenDue(*timer_, &Core::Decide, "IBKR: no se pudo elegir el contrato al agotar la espera de volúmenes");
    }

    std::optional<Candidate> FirstCandidate() const {
        if (candidates_.empty()) return std::nullopt;
        return candidates_.front();
    }

    // Reached from the end of the last volume request or from the timer, whichever is first;
    // decided_ turns the other away, so the subscriptions aren't made twice.
    void Decide() {
        std::optional<Candidate> chosen;
        {
            std::lock_guard lock(liquidityMutex_);
            if (decided_ || !started_) return;
            decided_ = true;
            if (timer_) timer_->cancel();
            chosen = ContractLiquidity::MostLiquid(ContractLiquidity::Nearest(candidates_), volumes_);
            // Without a choice by volume, for instance when none came in time, the expiry date
            // decides.
            if (!chosen)
                chosen = instrument_.IsStock() ? FirstCandidate()
                                               : FrontMonth::Pick(candidates_, today_(), FrontMonth::MarginDays);
        }
        // Called with liquidityMutex_ free, because OnBar takes that mutex for the bars of the
        // history requested in there.
        Proceed(chosen);
    }

    void Proceed(const std::optional<Candidate>& chosen) {
        // Without a contract the feed ends here: Failed is raised and nothing is subscribed.
        if (!chosen) {
            Failed(fmt::format("IBKR no devolvió contratos para {} en {}", instrument_.Symbol, instrument_.Exchange));
            return;
        }
        const TwsContract contract = TwsOrders::ContractFor(chosen->ConId, instrument_.Exchange);
        {
            // Filled in before ContractResolved, so a handler that calls LocalSymbol or
            // ReloadHistory already gets the chosen contract. The lock is released first, since
            // both of those take it.
            std::lock_guard lock(contractMutex_);
            localSymbol_ = chosen->LocalSymbol;
            contract_ = contract;
            chosen_ = true;
        }
        ContractResolved(chosen->ConId, chosen->LocalSymbol);

        // Ids are stored before their requests are sent, so the first tick or bar already finds a
        // match.
        const std::int32_t allLast = link_->NextRequestId();
        const std::int32_t bidAsk = link_->NextRequestId();
        allLastId_ = allLast;
        bidAskId_ = bidAsk;
        const bool chartHistory = timeframe_ && onHistory_;
        if (chartHistory) historyId_ = link_->NextRequestId();
        std::vector<std::pair<std::int32_t, SideHistory>> sides;
        {
            std::lock_guard lock(sideMutex_);
            for (const SideHistory& side : sideHistories_) {
                const std::int32_t id = link_->NextRequestId();
                // These requests get no entry in reloads_, so SideHistoryEnded delivers their
                // candles without storing them in the cache.
                sideRequests_[id] = SideRequest{side, {}, Clock::now()};
                sides.emplace_back(id, side);
            }
        }
        {
            std::lock_guard lock(contractMutex_);
            // Taken just before sending, and under the mutex because OnAnsweringAgain may read it
            // on another thread: after a timed-out choice, Proceed runs on a pool thread.
            ticksSentAt_ = Clock::now();
        }
        const auto client = link_->Client();
        client->ReqTickByTickData(allLast, contract, "AllLast", 0, false);
        client->ReqTickByTickData(bidAsk, contract, "BidAsk", 0, false);
        if (chartHistory) {
            core::history::HistoryRequestPlan plan = core::history::HistoryRequestPlanner::Plan(
                cache_.get(), instrument_.Symbol, chosen->LocalSymbol, *timeframe_, historyDays_,
                instrument_.TickSize, now_());
            // When the plan names a gap, that span alone is downloaded and later joined to the
            // cached candles; otherwise the whole of historyDays_ is asked for.
            const std::string duration = plan.GapDuration.value_or(TwsBars::DurationFor(historyDays_));
            {
                std::lock_guard lock(contractMutex_);
                // The plan has to be in place before the request goes out, since the end of the
                // bars merges with it. The duration is kept so that a lost request can be repeated
                // unchanged.
                plan_ = std::move(plan);
                chartDuration_ = duration;
                chartSentAt_ = Clock::now();
            }
            link_->RequestHistoricalBars(historyId_, contract, duration, timeframe_->IbBarSize);
        }
        for (const auto& [id, side] : sides)
            link_->RequestHistoricalBars(id, contract, TwsBars::DurationFor(side.EffectiveDays()),
                                         side.Timeframe.IbBarSize);
    }

    // ---- after a silence ----

    // The gateway answers again after a silence: what was sent between its last answer before the
    // silence and its first after it, and has had no answer, may have been lost and is sent again
    // under new ids (a late answer to an old id is no longer heard). The contract request, the
    // chart's and the side series' history, and the tick-by-tick subscriptions that have brought
    // nothing (cancelled first, in case they are alive).
    void OnAnsweringAgain(Clock::time_point since, Clock::time_point answered) {
        // The start counts and the end doesn't. With since 10:00:00 and answered 10:00:30, a
        // request of 10:00:05 is suspect, while those of 09:59:59 and 10:00:30 are not.
        const auto suspect = [&](Clock::time_point sent) { return sent >= since && sent < answered; };
        bool contractLost = false;
        {
            std::lock_guard lock(detailsMutex_);
            contractLost = !detailsEnded_ && !detailsRequests_.empty() && suspect(detailsSentAt_);
        }
        TwsContract contract;
        bool chosen = false;
        bool chartLost = false;
        bool ticksSuspect = false;
        std::string chartDuration;
        {
            std::lock_guard lock(contractMutex_);
            chosen = chosen_;
            contract = contract_;
            // One bar is enough to show that the request is alive. A refused chart request has its
            // id set to 0 and isn't repeated.
            chartLost = chosen_ && historyId_ != 0 && !chartHistoryEnded_ && chartBars_.empty() && suspect(chartSentAt_);
            ticksSuspect = chosen_ && suspect(ticksSentAt_);
            chartDuration = chartDuration_;
        }
        std::vector<std::pair<std::int32_t, SideRequest>> sides;
        if (chosen) {
            std::lock_guard lock(sideMutex_);
            for (auto it = sideRequests_.begin(); it != sideRequests_.end();) {
                // Finished series, those with bars and those sent outside the silence stay as they
                // are. The others leave the map, so a late answer under the old id finds no entry.
                if (it->second.Ended || !it->second.Bars.empty() || !suspect(it->second.SentAt)) {
                    ++it;
                    continue;
                }
                sides.emplace_back(it->first, std::move(it->second));
                it = sideRequests_.erase(it);
            }
        }
        // A quiet contract looks the same as a lost subscription, so a live one may be replaced
        // here too.
        const bool allLastLost = ticksSuspect && !tradeSeen_;
        const bool bidAskLost = ticksSuspect && !quoteSeen_;
        const std::size_t count = (contractLost ? 1 : 0) + (chartLost ? 1 : 0) + sides.size() + (allLastLost ? 1 : 0) +
                                  (bidAskLost ? 1 : 0);
        if (count == 0) return;
        AppLog::Info(fmt::format("IBKR vuelve a responder: se piden de nuevo {} peticiones de {} que pudieron perderse",
                                 count, instrument_.Symbol));
        try {
            if (contractLost) AskForContracts();
            if (allLastLost || bidAskLost) {
                std::lock_guard lock(contractMutex_);
                ticksSentAt_ = Clock::now();
            }
            if (allLastLost) Resubscribe(allLastId_, tradeSeen_, contract, "AllLast");
            if (bidAskLost) Resubscribe(bidAskId_, quoteSeen_, contract, "BidAsk");
            if (chartLost) {
                const std::int32_t id = link_->NextRequestId();
                // The new id takes over before the request is sent. Bars under the old one no
                // longer match, so two answers can't both fill chartBars_.
                historyId_ = id;
                {
                    std::lock_guard lock(contractMutex_);
                    chartSentAt_ = Clock::now();
                }
                link_->RequestHistoricalBars(id, contract, chartDuration, timeframe_->IbBarSize);
            }
            for (auto& [oldId, request] : sides) {
                const std::int32_t id = link_->NextRequestId();
                // Duration and bar size are read before the request is moved back into the map.
                const std::string duration = TwsBars::DurationFor(request.Side.EffectiveDays());
                const std::string barSize(request.Side.Timeframe.IbBarSize);
                {
                    std::lock_guard lock(sideMutex_);
                    // The store flag moves to the new id; without it a reload would end as an
                    // ordinary side series and its candles would not be stored. Inserting into a
                    // std::map leaves the iterator valid, so the flag can still be read.
                    if (const auto flag = reloads_.find(oldId); flag != reloads_.end()) {
                        reloads_[id] = flag->second;
                        reloads_.erase(oldId);
                    }
                    request.SentAt = Clock::now();
                    sideRequests_[id] = std::move(request);
                }
                link_->RequestHistoricalBars(id, contract, duration, barSize);
            }
        } catch (const std::exception& e) {
            // The link went down meanwhile: the driver builds a new feed on the next link.
            AppLog::Warning(fmt::format("IBKR: no se pudo volver a pedir lo de {}: {}", instrument_.Symbol, e.what()));
        }
    }

    // The gateway's link to the broker came back having lost the data subscriptions (notice
    // 1101): the tick-by-tick streams are asked again.
    void OnBrokerLinkRestored(bool dataLost) {
        // With the data kept, the subscriptions are still running and a repeat would just replace
        // them.
        if (!dataLost) return;
        TwsContract contract;
        {
            std::lock_guard lock(contractMutex_);
            // Before the choice there is nothing subscribed; Proceed will do it.
            if (!chosen_) return;
            contract = contract_;
            ticksSentAt_ = Clock::now();
        }
        AppLog::Info("IBKR restableció la conexión sin los datos: se piden de nuevo las operaciones y cotizaciones de " +
                     instrument_.Symbol);
        try {
            // Both streams are renewed whether or not they had brought ticks, unlike after a
            // silence: what worked before the notice is gone.
            Resubscribe(allLastId_, tradeSeen_, contract, "AllLast");
            Resubscribe(bidAskId_, quoteSeen_, contract, "BidAsk");
        } catch (const std::exception& e) {
            AppLog::Warning(fmt::format("IBKR: no se pudo volver a pedir lo de {}: {}", instrument_.Symbol, e.what()));
        }
    }

    // A tick-by-tick subscription under a new id; the old one cancelled.
    void Resubscribe(std::atomic<std::int32_t>& current, std::atomic<bool>& seen, const TwsContract& contract,
                     std::string_view tickType) {
        const std::int32_t id = link_->NextRequestId();
        // Cleared before the new id is in place; done later, it could wipe out the sign of life of
        // a first tick under that id.
        seen = false;
        // From here on ticks of the old subscription no longer match and are dropped, even before
        // its cancel is sent.
        const std::int32_t old = current.exchange(id);
        const auto client = link_->Client();
        if (old != 0) client->CancelTickByTickData(old);
        client->ReqTickByTickData(id, contract, tickType, 0, false);
    }

    // ---- history ----

    void OnBar(std::int32_t reqId, const TwsBar& bar) {
        {
            // Volume requests are looked up first, and the lock is released before the chart and
            // side series are tried.
            std::lock_guard lock(liquidityMutex_);
            if (const auto it = liquidityRequests_.find(reqId); it != liquidityRequests_.end()) {
                volumes_[it->second] = bar.Volume;  // the last bar (the latest day) counts
                return;
            }
        }
        // historyId_ is 0 when no chart history is awaited, so an id of 0 must not count as a
        // match.
        if (reqId != 0 && reqId == historyId_) {
            chartBars_.push_back(bar);
            return;
        }
        std::lock_guard lock(sideMutex_);
        if (const auto it = sideRequests_.find(reqId); it != sideRequests_.end()) it->second.Bars.push_back(bar);
    }

    void OnBarsEnded(std::int32_t reqId) {
        bool decideNow = false;
        {
            std::lock_guard lock(liquidityMutex_);
            if (const auto it = liquidityRequests_.find(reqId); it != liquidityRequests_.end()) {
                liquidityRequests_.erase(it);
                // With three requests out, the first two ends return below and the third decides.
                // After a timeout decided_ is already true, and late ends change nothing.
                decideNow = liquidityRequests_.empty() && !decided_;
                if (!decideNow) return;
            }
        }
        if (decideNow) {
            // Outside the block above, because Decide locks the same mutex, which isn't recursive.
            Decide();
            return;
        }
        if (reqId != 0 && reqId == historyId_) {
            ChartHistoryEnded();
            return;
        }
        SideHistoryEnded(reqId);
    }

    // A bar that ToCandle gives nothing for is left out, so the result can be shorter than the
    // input or empty.
    std::vector<FootprintCandle> ToCandles(const std::vector<TwsBar>& bars,
                                           const core::market::Timeframe& timeframe) const {
        std::vector<FootprintCandle> candles;
        candles.reserve(bars.size());
        for (const TwsBar& bar : bars)
            if (auto candle = TwsBars::ToCandle(bar, timeframe, instrument_.TickSize)) candles.push_back(std::move(*candle));
        return candles;
    }

    void SideHistoryEnded(std::int32_t reqId) {
        SideHistory side;
        std::vector<TwsBar> bars;
        bool store = false;
        {
            std::lock_guard lock(sideMutex_);
            const auto it = sideRequests_.find(reqId);
            if (it == sideRequests_.end()) return;
            if (it->second.Ended) return;
            // Copied, not moved, because the entry of a first load stays in the map; that of a
            // reload is erased a few steps below.
            side = it->second.Side;
            bars.swap(it->second.Bars);
            it->second.Ended = true;
            if (const auto flag = reloads_.find(reqId); flag != reloads_.end()) {
                store = flag->second;
                reloads_.erase(flag);
                sideRequests_.erase(it);
            }
        }
        // The mutex is free from here on, so OnHistory may call ReloadHistory. A stored reload is
        // recorded as covering its whole span: for 5 days, from 5 × 86400 = 432000 seconds before
        // now.
        std::vector<FootprintCandle> candles = ToCandles(bars, side.Timeframe);
        // An empty series still ends the side's load.
        if (store && !candles.empty()) Store(side.Timeframe, candles, now_() - side.EffectiveDays() * 86400.0);
        if (side.OnHistory) side.OnHistory(std::move(candles));
    }

    void ChartHistoryEnded() {
        // Set even if nobody takes the candles, so that a later silence doesn't ask for the chart
        // again.
        chartHistoryEnded_ = true;
        if (!timeframe_ || !onHistory_) return;
        std::vector<FootprintCandle> candles = ToCandles(chartBars_, *timeframe_);
        chartBars_.clear();
        DeliverChartHistory(std::move(candles), "IBKR no devolvió velas");
    }

    // The gateway refused a history request (its notices 2100 … 2199 refuse nothing): the chart
    // has the cached part of its plan, a side series ends empty.
    void OnMessage(const TwsMessage& message) {
        // An id of zero or less belongs to no request. The rest are tried in turn as contract
        // request, chart history and side series, and the first match ends the search.
        if (message.Id <= 0 || (message.Code >= 2100 && message.Code <= 2199)) return;
        const std::string reason = fmt::format("IBKR respondió {} ({})", message.Code, message.Text);
        if (TakeRefusedContracts(message.Id)) {
            AppLog::Warning("Contratos de " + instrument_.Symbol + " rechazados: " + reason);
            Failed(fmt::format("IBKR no devolvió contratos para {} en {}: {}", instrument_.Symbol, instrument_.Exchange,
                               reason));
            return;
        }
        std::int32_t id = message.Id;
        // Compares and clears in one step, so bars still on their way no longer match. On failure
        // the call writes the current historyId_ into id, which is why a local copy is passed and
        // message.Id is used further down.
        if (historyId_.compare_exchange_strong(id, 0)) {
            chartHistoryEnded_ = true;
            // Bars received before the refusal are thrown away; an incomplete download is neither
            // shown nor stored.
            chartBars_.clear();
            if (!timeframe_ || !onHistory_) return;
            AppLog::Warning("Histórico de " + instrument_.Symbol + " rechazado: " + reason);
            DeliverChartHistory({}, reason);
            return;
        }
        SideHistory side;
        {
            std::lock_guard lock(sideMutex_);
            const auto it = sideRequests_.find(message.Id);
            // Ids of other requests end here as well. A refused volume request stays outstanding,
            // and the contract is then chosen when the timer runs out.
            if (it == sideRequests_.end()) return;
            side = std::move(it->second.Side);
            sideRequests_.erase(it);
            reloads_.erase(message.Id);
        }
        AppLog::Warning("Histórico " + std::string(side.Timeframe.Code) + " de " + instrument_.Symbol + " rechazado: " + reason);
        // The empty list tells the receiver that the load is over. It is sent with sideMutex_
        // free, as the handler may ask for the series again.
        if (side.OnHistory) side.OnHistory({});
    }

    // The fetched candles stored and merged over the cached part of the plan; HistoryMissing when
    // there is nothing at all.
    void DeliverChartHistory(std::vector<FootprintCandle> candles, const std::string& whyNone) {
        // Both callers have checked timeframe_ and onHistory_, which are used below without a
        // test. The plan is copied under the lock, so storing and delivering run without it.
        core::history::HistoryRequestPlan plan;
        {
            std::lock_guard lock(contractMutex_);
            plan = plan_;
        }
        // Comes before the merge, which moves the candles away. Just the downloaded ones are
        // written, as covering the time from the start of the plan's window.
        if (!candles.empty()) Store(*timeframe_, candles, plan.WindowStart);
        std::vector<FootprintCandle> merged =
            core::history::HistoryRequestPlanner::Merge(std::move(plan.Cached), std::move(candles));
        if (!merged.empty()) onHistory_(std::move(merged));
        else HistoryMissing(whyNone);
    }

    void Store(const core::market::Timeframe& timeframe, const std::vector<FootprintCandle>& candles,
               double coveredFrom) {
        // The cache is optional. LocalSymbol below takes contractMutex_, so this must not be
        // called with that mutex held.
        if (!cache_) return;
        try {
            cache_->Store(instrument_.Symbol, LocalSymbol(), timeframe, candles, coveredFrom, std::nullopt);
        } catch (...) {
            // The cache only spares downloads; the chart has its candles all the same.
        }
    }

    // ---- ticks ----

    void OnTrade(std::int32_t reqId, const TwsTrade& trade) {
        // A trade without a size (unset on the wire) is no trade for the chart.
        if (reqId == 0 || reqId != allLastId_) return;
        // Set before the size is checked: even a trade that the chart doesn't want shows that the
        // subscription is alive.
        tradeSeen_ = true;
        // Written as a negation so that a NaN size is turned away too.
        if (!(trade.Size > 0) || TwsProtocol::IsUnset(trade.Size)) return;
        core::market::Tick tick{static_cast<double>(trade.Time), trade.Price, trade.Size, std::nullopt, std::nullopt};
        // The trade carries the latest known quote; a side that hasn't been quoted yet stays empty
        // rather than zero.
        if (bidKnown_) tick.Bid = lastBid_;
        if (askKnown_) tick.Ask = lastAsk_;
        if (onTrade_) onTrade_(tick);
    }

    void OnQuote(std::int32_t reqId, const TwsQuote& quote) {
        if (reqId == 0 || reqId != bidAskId_) return;
        quoteSeen_ = true;
        // A side at zero or below keeps its last value: after 100 / 101, a quote of 0 / 102 is
        // passed on as 100 / 102.
        if (quote.Bid > 0) {
            lastBid_ = quote.Bid;
            bidKnown_ = true;
        }
        if (quote.Ask > 0) {
            lastAsk_ = quote.Ask;
            askKnown_ = true;
        }
        // Nothing is passed on until both sides have been seen at least once.
        if (bidKnown_ && askKnown_ && onQuote_) onQuote_(lastBid_, lastAsk_);
    }

    const std::shared_ptr<TwsGateway> link_;
    const core::market::Instrument instrument_;
    const TradeCallback onTrade_;
    const QuoteCallback onQuote_;
    const std::optional<core::market::Timeframe> timeframe_;
    const int historyDays_;
    const HistoryCallback onHistory_;
    const std::vector<SideHistory> sideHistories_;
    const std::shared_ptr<core::history::IHistoryCache> cache_;
    const std::function<std::chrono::sys_days()> today_;
    const std::function<double()> now_;
    const std::chrono::milliseconds liquidityWait_;
    const std::chrono::milliseconds requestTimeout_;

    // The feed whose callback this thread is running, or null. By it Stop and Guarded know that
    // the thread already holds gate_.
    static thread_local Core* insideCallbackOf_;

    std::shared_mutex gate_;  // callbacks hold it shared; Stop waits for them
    // Keeps Start and Stop from overlapping. Stop takes it after gate_, and that order has to be
    // kept.
    std::mutex lifeMutex_;
    bool startedOnce_ = false;
    // Atomic because callbacks and timer steps read it without lifeMutex_.
    std::atomic<bool> started_{false};
    std::vector<boost::signals2::scoped_connection> subscriptions_;

    // The contract requests sent (the first one, and those asked again) with their answers so far;
    // once one has ended, the choice is made from its answers.
    std::mutex detailsMutex_;
    std::map<std::int32_t, std::vector<Candidate>> detailsRequests_;
    bool detailsEnded_ = false;
    // The time of the latest contract request; a repeat overwrites it.
    Clock::time_point detailsSentAt_;
    std::unique_ptr<boost::asio::steady_timer> detailsTimer_;

    // Written once, by the end of the contract request, before anything reads them.
    std::vector<Candidate> candidates_;
    // Written by the link's callbacks only.
    std::vector<TwsBar> chartBars_;
    // Also set when the request is refused, so it means that no more is expected, not that candles
    // came.
    bool chartHistoryEnded_ = false;
    std::atomic<bool> tradeSeen_{false};  // something came on the current subscription
    std::atomic<bool> quoteSeen_{false};

    std::mutex liquidityMutex_;
    std::map<std::int32_t, std::int32_t> liquidityRequests_;  // request id to contract id
    std::map<std::int32_t, double> volumes_;                  // contract id to volume
    bool decided_ = false;
    std::unique_ptr<boost::asio::steady_timer> timer_;

    std::mutex sideMutex_;
    std::map<std::int32_t, SideRequest> sideRequests_;
    std::map<std::int32_t, bool> reloads_;  // request id to whether to store its candles

    mutable std::mutex contractMutex_;
    // Tells whether contract_ and localSymbol_ hold a choice; it is set together with them.
    bool chosen_ = false;
    std::string localSymbol_;
    TwsContract contract_;
    core::history::HistoryRequestPlan plan_;
    std::string chartDuration_;
    Clock::time_point chartSentAt_;
    Clock::time_point ticksSentAt_;

    std::atomic<std::int32_t> allLastId_{0};
    std::atomic<std::int32_t> bidAskId_{0};
    // 0 while no chart history has been requested and again after a refusal.
    std::atomic<std::int32_t> historyId_{0};

    // The reader thread's, cleared by Stop while no callback runs.
    double lastBid_ = 0;
    double lastAsk_ = 0;
    bool bidKnown_ = false;
    bool askKnown_ = false;
};

thread_local IbkrTickFeed::Core* IbkrTickFeed::Core::insideCallbackOf_ = nullptr;

// The public events are bound to those of the core, so core_ has to be initialised before them.
IbkrTickFeed::IbkrTickFeed(std::shared_ptr<TwsGateway> link, core::market::Instrument instrument,
                           TradeCallback onTrade, QuoteCallback onQuote,
                           std::optional<core::market::Timeframe> timeframe, int historyDays,
                           HistoryCallback onHistory, std::vector<SideHistory> sideHistories,
                           std::shared_ptr<core::history::IHistoryCache> cache, Options options)
    : core_(std::make_shared<Core>(std::move(link), std::move(instrument), std::move(onTrade), std::move(onQuote),
                                   std::move(timeframe), historyDays, std::move(onHistory), std::move(sideHistories),
                                   std::move(cache), std::move(options))),
      ContractResolved(core_->ContractResolved),
      Failed(core_->Failed),
      HistoryMissing(core_->HistoryMissing),
      Unanswered(core_->Unanswered) {}

// Waits for callbacks running on other threads, so what they use may be freed afterwards. When the
// feed is destroyed inside one of its own callbacks there is no wait, and that callback still
// finishes after this returns.
IbkrTickFeed::~IbkrTickFeed() { core_->Stop(); }

void IbkrTickFeed::Start() { core_->Start(); }
void IbkrTickFeed::Stop() { core_->Stop(); }
bool IbkrTickFeed::ReloadHistory(SideHistory side, bool storeInCache) {
    return core_->ReloadHistory(std::move(side), storeInCache);
}
std::string IbkrTickFeed::LocalSymbol() const { return core_->LocalSymbol(); }

}  // namespace vc::ibkr
