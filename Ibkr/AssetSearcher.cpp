/*
 * Turns free text into instrument matches over a gateway link. The overload taking settings opens
 * a link, polls it until connected, hands it to the overload taking a link and then disconnects.
 * That second overload asks for matching symbols, lets AssetSearch::Pick choose among them and
 * completes each choice through MatchOfAsync, which asks for contract details. Both kinds of
 * request follow one pattern: take a request id, connect handlers that filter on it, send, and
 * wait on an AsyncResult with a time limit.
 */
#include "Ibkr/AssetSearcher.h"

#include <algorithm>
#include <exception>
#include <map>
#include <mutex>
#include <utility>
#include <variant>

#include <boost/signals2/connection.hpp>

#include "Core/Common/AsyncDelay.h"
#include "Core/Common/AsyncResult.h"
#include "Core/Common/Errors.h"
#include "Core/Common/NumberParse.h"
#include "Core/Common/Text.h"
#include "Core/Quotes/AssetSearch.h"
#include "Ibkr/TwsClient.h"

namespace vc::ibkr {

using core::common::AsyncResult;
using core::common::Text;
using core::common::TimeoutError;
using core::quotes::AssetMatch;

namespace {

bool IsStock(std::string_view secType) { return secType == "STK"; }

}  // namespace

boost::asio::awaitable<std::vector<AssetMatch>> AssetSearcher::SearchAsync(TwsConnectionSettings settings,
                                                                           std::string text, Options options) {
    // The settings were taken by value, so the caller's client id stays as it was: 7 there becomes
    // 8 only for this link.
    settings.ClientId += 1;
    auto link = std::make_shared<TwsGateway>(std::move(settings), std::nullopt, true);
    std::vector<AssetMatch> matches;
    // The error is held here so that Disconnect runs on both outcomes before it is rethrown.
    std::exception_ptr failure;
    try {
        link->Connect();
        const auto start = std::chrono::steady_clock::now();
        // The limit is tested before each pause, so the timeout is raised at the first look at or
        // after ConnectTimeout: with the defaults, about 80 pauses of 100 ms.
        while (link->State() != TwsConnectionState::Connected) {
            if (std::chrono::steady_clock::now() - start >= options.ConnectTimeout)
                throw TimeoutError("el Gateway no respondió a la conexión de búsqueda; ¿está su clientId en uso?");
            co_await core::common::AsyncDelay(options.ConnectPoll);
        }
        matches = co_await SearchAsync(link, std::move(text), options);
    } catch (...) {
        failure = std::current_exception();
    }
    link->Disconnect();
    if (failure) std::rethrow_exception(failure);
    co_return matches;
}

boost::asio::awaitable<std::vector<AssetMatch>> AssetSearcher::SearchAsync(std::shared_ptr<TwsGateway> link,
                                                                           std::string text, Options options) {
    const std::vector<TwsContractDescription> descriptions = co_await MatchingSymbolsAsync(link, text, options);
    std::vector<core::quotes::AssetCandidate> candidates;
    candidates.reserve(descriptions.size());
    for (const TwsContractDescription& d : descriptions) candidates.push_back(ToCandidate(d));
    const std::vector<core::quotes::AssetCandidate> chosen = core::quotes::AssetSearch::Pick(candidates);

    // Pick returns candidates, not descriptions, so this leads back from one to the other. A
    // symbol can occur both as a stock and as something else, hence the flag in the key. The
    // pointers stay valid across the awaits because descriptions lives unchanged in this
    // coroutine's frame.
    std::map<std::pair<std::string, bool>, const TwsContractDescription*> index;
    for (const TwsContractDescription& d : descriptions)
        index.emplace(std::make_pair(d.Contract.Symbol, IsStock(d.Contract.SecType)), &d);  // the first one counts

    std::vector<AssetMatch> matches;
    for (const core::quotes::AssetCandidate& c : chosen) {
        const auto it = index.find({c.Symbol, IsStock(c.SecType)});
        if (it == index.end()) continue;
        // Candidates are completed one after another, which keeps the order of Pick; each may take
        // up to AnswerTimeout before it is skipped.
        if (auto match = co_await MatchOfAsync(link, *it->second, options)) matches.push_back(std::move(*match));
    }
    co_return matches;
}

// The last field tells whether the symbol has futures, read from the "FUT" entry among its
// derivative types.
core::quotes::AssetCandidate AssetSearcher::ToCandidate(const TwsContractDescription& d) {
    const auto& types = d.DerivativeSecTypes;
    return {d.Contract.Symbol, d.Contract.SecType, d.Contract.PrimaryExch, d.Contract.Currency,
            std::find(types.begin(), types.end(), "FUT") != types.end()};
}

boost::asio::awaitable<std::vector<TwsContractDescription>> AssetSearcher::MatchingSymbolsAsync(
    std::shared_ptr<TwsGateway> link, std::string text, Options options) {
    const std::int32_t id = link->NextRequestId();
    const AsyncResult<std::vector<TwsContractDescription>> answer;
    // Connected before the request is sent, so that a quick answer is not missed. The signal also
    // carries answers to other requests on the link, hence the id test. The handler's copy of the
    // AsyncResult completes the wait on this one, and the scoped connection drops the handler when
    // the coroutine ends.
    const boost::signals2::scoped_connection samples = link->SymbolSamplesReceived.connect(
        [answer, id](std::int32_t reqId, const std::vector<TwsContractDescription>& found) {
            if (reqId == id) answer.SetValue(found);
        });
    link->Client()->ReqMatchingSymbols(id, text);
    auto found = co_await answer.WaitFor(options.AnswerTimeout);
    if (!found) throw TimeoutError("IBKR no respondió a la búsqueda de «" + text + "»");
    co_return std::move(*found);
}

boost::asio::awaitable<std::vector<TwsContractDetails>> AssetSearcher::ContractDetailsAsync(
    std::shared_ptr<TwsGateway> link, TwsContract contract, Options options) {
    // Shared with the handlers, so it outlives the coroutine if one is still running when the wait
    // times out. The mutex guards details, which arrive one call at a time until ended is set.
    struct Answer {
        std::mutex mutex;
        std::vector<TwsContractDetails> details;
        AsyncResult<std::monostate> ended;
    };
    const std::int32_t id = link->NextRequestId();
    auto answer = std::make_shared<Answer>();
    const boost::signals2::scoped_connection received =
        link->ContractDetailsReceived.connect([answer, id](std::int32_t reqId, const TwsContractDetails& d) {
            if (reqId != id) return;
            std::lock_guard lock(answer->mutex);
            answer->details.push_back(d);
        });
    const boost::signals2::scoped_connection ended = link->ContractDetailsEnded.connect([answer, id](std::int32_t reqId) {
        if (reqId == id) answer->ended.SetValue({});
    });
    // A refused request may bring only a message and no end signal; completing on the message's id
    // spares the full timeout and returns whatever was collected, often an empty list.
    const boost::signals2::scoped_connection refused = link->MessageReceived.connect([answer, id](const TwsMessage& m) {
        if (m.Id == id) answer->ended.SetValue({});
    });
    link->RequestContractDetails(id, contract);
    if (!co_await answer->ended.WaitFor(options.AnswerTimeout))
        throw TimeoutError("IBKR no respondió con los contratos de " + contract.Symbol);
    // The handlers are still connected here, so the copy is made under the lock.
    std::lock_guard lock(answer->mutex);
    co_return answer->details;
}

boost::asio::awaitable<std::optional<AssetMatch>> AssetSearcher::MatchOfAsync(std::shared_ptr<TwsGateway> link,
                                                                               TwsContractDescription description,
                                                                               Options options) {
    const TwsContract& found = description.Contract;
    const bool stock = IsStock(found.SecType);
    TwsContract wanted;
    wanted.Symbol = found.Symbol;
    // A stock is asked for through SMART routing, with the primary exchange telling apart listings
    // that share a symbol. Otherwise the whole futures family is asked for on the exchange the
    // search reported, so the expiry stays unset.
    if (stock) {
        wanted.SecType = "STK";
        wanted.Exchange = "SMART";
        wanted.Currency = found.Currency;
        wanted.PrimaryExch = found.PrimaryExch;
    } else {
        wanted.SecType = "FUT";
        wanted.Exchange = found.PrimaryExch;
        wanted.Currency = found.Currency.empty() ? std::string("USD") : found.Currency;
    }
    std::vector<TwsContractDetails> details;
    try {
        details = co_await ContractDetailsAsync(link, wanted, options);
    } catch (const std::exception&) {
        // One candidate that fails or times out is dropped here instead of ending the whole
        // search.
        co_return std::nullopt;
    }
    if (details.empty()) co_return std::nullopt;

    const auto describe = [&](const TwsContractDetails& d) {
        return Text::IsBlank(d.LongName) ? found.Symbol : d.LongName;
    };
    if (stock) {
        const TwsContractDetails& d = details.front();
        co_return AssetMatch{found.Symbol,  describe(d),   "SMART",           core::quotes::AssetSearch::StockTick(d.MinTick),
                             1.0,           "STK",         found.Currency,    found.PrimaryExch};
    }
    // Expiries are texts written year first, so comparing them as text puts the nearest in front;
    // equal ones keep the order of arrival.
    std::stable_sort(details.begin(), details.end(), [](const TwsContractDetails& a, const TwsContractDetails& b) {
        return a.Contract.LastTradeDateOrContractMonth < b.Contract.LastTradeDateOrContractMonth;
    });
    const TwsContractDetails& nearest = details.front();
    const std::optional<double> multiplier = core::common::NumberParse::Float(nearest.Contract.Multiplier);
    // A multiplier of "50" gives 50 per point; one that is missing, unreadable, zero or negative
    // gives 1.
    const double pointValue = multiplier && *multiplier > 0 ? *multiplier : 1.0;
    const std::string exchange = Text::IsBlank(nearest.Contract.Exchange) ? found.PrimaryExch : nearest.Contract.Exchange;
    co_return AssetMatch{found.Symbol, describe(nearest), exchange, nearest.MinTick, pointValue, "FUT",
                         wanted.Currency, ""};
}

}  // namespace vc::ibkr
