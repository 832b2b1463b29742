#pragma once
// The watchlist's live quotes: while the program's Interactive Brokers connection is up, a
// read-only link of its own (client id of the connection + 2) asks for delayed-frozen market data
// of every watchlist instrument, one day of five-minute bars (one request at a time, spaced) and
// the trading hours; once a second the UI thread publishes an immutable QuotesSnapshot and raises
// Changed. The link's reader thread only folds ticks and bars into state under one lock. A start
// carries the generation it began under: one that finishes after a stop or a newer start changes
// nothing. Constructed, used and destroyed on the UI thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <boost/signals2/signal.hpp>

#include "Core/Common/CatchingCombiner.h"
#include "Core/Market/Instrument.h"
#include "Core/Quotes/QuotesSnapshot.h"
#include "Ibkr/FrontContractResolverOptions.h"

namespace vc::core::common {
class IUiDispatcher;
class MonotonicClock;
}  // namespace vc::core::common
namespace vc::core::quotes {
class FavoritesStore;
}

namespace vc::ibkr {

class ITwsConnectionView;
class TwsGateway;

class QuotesService {
public:
    static constexpr std::string_view IdleText = "Cotizaciones disponibles al conectar con IBKR";
    static constexpr std::string_view StoppedPrefix = "Cotizaciones detenidas: ";
    static constexpr std::string_view OpenTimeoutText =
        "el Gateway no respondió a la conexión de cotizaciones; ¿está su clientId en uso?";
    static constexpr std::int32_t ClientIdOffset = 2;
    static constexpr std::int32_t MarketDataType = 4;  // delayed-frozen
    static constexpr std::string_view HistoryDuration = "1 D";
    static constexpr std::string_view HistoryBarSize = "5 mins";

    struct Timings {
        std::chrono::milliseconds Open{8000};  // the link's handshake, on Clock
        std::chrono::milliseconds OpenPoll{100};
        std::chrono::milliseconds HistorySpacing{700};  // between two day-history requests
        std::chrono::milliseconds Sessions{10000};      // the contract details' end
        std::chrono::milliseconds Publish{1000};
        FrontContractResolverOptions Resolve{};
        // Reads the open deadline; the steady clock when null.
        std::shared_ptr<core::common::MonotonicClock> Clock;
        // The publish time in epoch seconds; the system clock when empty.
        std::function<double()> Now;
    };

    using Event = boost::signals2::signal<void(), core::common::CatchingCombiner>;

    // Reads the watchlist from the store and starts at once when the connection is up. Neither
    // collaborator is owned; both outlive the service.
    QuotesService(ITwsConnectionView& connection, core::quotes::FavoritesStore& store,
                  std::unique_ptr<core::common::IUiDispatcher> ui);
    QuotesService(ITwsConnectionView& connection, core::quotes::FavoritesStore& store,
                  std::unique_ptr<core::common::IUiDispatcher> ui, Timings timings);
    // Dispose.
    ~QuotesService();
    QuotesService(const QuotesService&) = delete;
    QuotesService& operator=(const QuotesService&) = delete;

    // The last published snapshot (never null).
    std::shared_ptr<const core::quotes::QuotesSnapshot> Published() const;
    core::quotes::FavoritesStore& Store() const noexcept;

    // False, and nothing changed, when the store refuses the instrument. Subscribes a new symbol
    // while quotes run; raises Changed.
    bool Add(const core::market::Instrument& instrument);
    // Drops the symbol from the watchlist, its ticker, series and market-data line; publishes.
    void Remove(std::string_view symbol);
    // Reorders the watchlist; nothing for equal, negative or too large indices.
    void Move(int from, int to);
    // Stops following the connection and stops with IdleText.
    void Dispose();

    // The quotes link while started (tests).
    std::shared_ptr<TwsGateway> Link() const;

private:
    class Impl;
    std::shared_ptr<Impl> impl_;

public:
    // Raised on the UI thread after every publish, stop, Add and Move.
    Event& Changed;
};

}  // namespace vc::ibkr
