/*
 * Ties a ticker plant and a history plant together under one connection name and hands their
 * shared subscription book to each chart feed it creates. Opening logs the pair in, builds the
 * book, then wires the plants' loss, stop and re-login hooks to the hub's own signals. Those hooks
 * hold the hub weakly and go quiet once disposal begins. The mutex guards the book, which feed
 * creation may read while opening or disposal replaces it.
 */
#include "Rithmic/RithmicDataHub.h"

#include "Core/Common/Errors.h"
#include "Rithmic/RithmicContracts.h"
#include "Rithmic/RithmicInfraType.h"
#include "Rithmic/RithmicPlant.h"
#include "Rithmic/RithmicSubscriptionBook.h"

namespace vc::rithmic {

namespace asio = boost::asio;

RithmicDataHub::RithmicDataHub(std::string name, RithmicCredentials credentials, RithmicTransportChooser chooser,
                               std::optional<RithmicTiming> timing)
    : name_(std::move(name)),
      plants_(RithmicInfraType::Ticker, RithmicInfraType::History, std::move(credentials), std::move(chooser), timing) {}

RithmicDataHub::~RithmicDataHub() = default;

std::shared_ptr<RithmicSubscriptionBook> RithmicDataHub::Book() const {
    std::lock_guard lock(mutex_);
    return book_;
}

std::string RithmicDataHub::NotConnected() const { return "Los datos de Rithmic (" + name_ + ") no están conectados"; }

asio::awaitable<void> RithmicDataHub::OpenAsync(std::stop_token cancellation) {
    // Cleared first so that a hub disposed earlier reports drops again once it is reopened.
    disposing_ = false;
    co_await plants_.OpenAsync(cancellation);
    const std::shared_ptr<RithmicPlant> ticker = plants_.First();
    const std::shared_ptr<RithmicPlant> history = plants_.Second();
    const std::shared_ptr<RithmicSubscriptionBook> book = RithmicSubscriptionBook::Create(ticker);
    // The hub owns the plants, so a strong pointer inside their hooks would form a cycle and keep
    // the hub alive.
    const std::weak_ptr<RithmicDataHub> weak = weak_from_this();
    {
        std::lock_guard lock(mutex_);
        book_ = book;
        // Dropping the scoped connections unhooks the plants of an earlier opening before the new
        // ones are connected.
        connections_.clear();
        connections_.emplace_back(history->ConnectionLost.connect([weak] {
            if (const auto hub = weak.lock()) hub->OnConnectionLost();
        }));
        connections_.emplace_back(ticker->ConnectionLost.connect([weak] {
            if (const auto hub = weak.lock()) hub->OnConnectionLost();
        }));
        for (const auto& plant : {ticker, history})
            connections_.emplace_back(plant->Stopped.connect([weak](const std::string& text) {
                if (const auto hub = weak.lock(); hub && !hub->disposing_) hub->Stopped(text);
            }));
    }
    // Installed after the first login: runs after every later re-login of the ticker plant.
    ticker->SetLoggedIn([previous = ticker->LoggedIn(), weak](RithmicPlant& plant) -> asio::awaitable<void> {
        // The earlier hook must finish first: if it throws, the reconnected message is not raised.
        if (previous) co_await previous(plant);
        if (const auto hub = weak.lock()) hub->ConnectionMessage("Datos " + hub->name_ + " reconectados");
    });
}

void RithmicDataHub::OnConnectionLost() {
    if (!disposing_) ConnectionMessage("Aviso datos " + name_ + ": conexión perdida, reintentando…");
}

std::shared_ptr<RithmicMarketData> RithmicDataHub::CreateMarketData(RithmicMarketData::Inputs inputs) {
    inputs.TickerPlant = plants_.First();
    inputs.HistoryPlant = plants_.Second();
    inputs.Book = Book();
    // After disposal the book is null, so this check also refuses feeds on a closed hub.
    if (!inputs.TickerPlant || !inputs.HistoryPlant || !inputs.Book)
        throw core::common::InvalidOperationError(NotConnected());
    return RithmicMarketData::Create(std::move(inputs));
}

asio::awaitable<std::optional<std::string>> RithmicDataHub::ResolveFrontMonthAsync(core::market::Instrument instrument,
                                                                                   std::stop_token cancellation) {
    const std::shared_ptr<RithmicPlant> ticker = plants_.First();
    if (!ticker) throw core::common::InvalidOperationError(NotConnected());
    // FrontMonthAsync keeps references only; the by-value instrument and the local shared_ptr keep
    // both objects alive in this frame while it waits.
    co_return co_await RithmicContracts::FrontMonthAsync(*ticker, instrument, std::move(cancellation));
}

asio::awaitable<void> RithmicDataHub::DisposeAsync() {
    // Set before the plants close, so that the drops caused by closing them raise no warning.
    disposing_ = true;
    {
        // The lock covers only the reset and is released before the wait below, so no mutex is
        // held across a suspension.
        std::lock_guard lock(mutex_);
        book_.reset();
    }
    co_await plants_.DisposeAsync();
}

}  // namespace vc::rithmic
