/*
 * Finds the contract id and local symbol an instrument trades under. ResolveAsync connects its
 * handlers first, sends one contract-details request, and gathers candidates under that request's
 * id until the end signal or the timeout. A stock then takes the first candidate and anything else
 * goes through FrontMonth::Pick. Handlers and coroutine share one Answer, whose mutex guards the
 * list.
 */
#include "Ibkr/FrontContractResolver.h"

#include <mutex>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <boost/signals2/connection.hpp>

#include "Core/Common/AsyncResult.h"
#include "Core/Common/Errors.h"
#include "Core/Common/LocalTime.h"
#include "Core/Common/Numeric.h"
#include "Ibkr/FrontMonth.h"

namespace vc::ibkr {

namespace {

// Held by shared_ptr, so a handler still running after a timeout does not touch freed memory.
struct Answer {
    std::mutex mutex;
    std::vector<FrontMonth::Candidate> candidates;
    core::common::AsyncResult<std::monostate> ended;
};

// Relabels the local calendar day as sys_days without converting the zone: at 23:30 local time the
// result is still that day, even where UTC has already reached the next.
std::chrono::sys_days LocalToday() {
    const auto local = std::chrono::floor<std::chrono::days>(core::common::LocalNow());
    return std::chrono::sys_days(local.time_since_epoch());
}

}  // namespace

boost::asio::awaitable<ResolvedContract> FrontContractResolver::ResolveAsync(std::shared_ptr<TwsGateway> link,
                                                                             core::market::Instrument instrument,
                                                                             Options options) {
    const std::int32_t id = link->NextRequestId();
    auto answer = std::make_shared<Answer>();
    const boost::signals2::scoped_connection details =
        link->ContractDetailsReceived.connect([answer, id](std::int32_t reqId, const TwsContractDetails& d) {
            if (reqId != id) return;
            std::lock_guard lock(answer->mutex);
            answer->candidates.push_back(
                {d.Contract.ConId, d.Contract.LocalSymbol, d.Contract.LastTradeDateOrContractMonth});
        });
    const boost::signals2::scoped_connection ended = link->ContractDetailsEnded.connect([answer, id](std::int32_t reqId) {
        if (reqId == id) answer->ended.SetValue({});
    });

    TwsContract contract;
    contract.Symbol = instrument.Symbol;
    contract.SecType = instrument.SecType;
    contract.Exchange = instrument.Exchange;
    contract.Currency = instrument.Currency;
    contract.PrimaryExch = instrument.PrimaryExchange;
    // A replacement sender must use the given id, because the answer is still awaited on this
    // link's signals under it.
    if (options.RequestDetails)
        options.RequestDetails(id, contract);
    else
        link->RequestContractDetails(id, contract);

    if (!co_await answer->ended.WaitFor(options.Timeout)) {
        const double seconds = std::chrono::duration<double>(options.Timeout).count();
        // Whole seconds are shown, with halves going to the even number: a timeout of 2500 ms
        // reads as 2 s.
        throw core::common::TimeoutError(fmt::format("IBKR no respondió con los contratos de {} en {} s",
                                                     instrument.Symbol, core::common::SaturateToInt64(core::common::RoundHalfEven(seconds))));
    }
    std::optional<FrontMonth::Candidate> chosen;
    {
        // The choice is copied out under the lock, since the details handler stays connected until
        // the coroutine ends.
        std::lock_guard lock(answer->mutex);
        if (instrument.IsStock()) {
            if (!answer->candidates.empty()) chosen = answer->candidates.front();
        } else {
            // Options.Today replaces the clock when set, which makes the choice of month
            // repeatable for a fixed day.
            chosen = FrontMonth::Pick(answer->candidates, options.Today ? options.Today() : LocalToday(),
                                      FrontMonth::MarginDays);
        }
    }
    // Reached when no contract came back, or when Pick accepted none of those that did.
    if (!chosen)
        throw core::common::InvalidOperationError(
            fmt::format("IBKR no devolvió contratos para {} en {}", instrument.Symbol, instrument.Exchange));
    co_return ResolvedContract{chosen->ConId, chosen->LocalSymbol};
}

}  // namespace vc::ibkr
