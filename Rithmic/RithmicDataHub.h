#pragma once
// The market-data side of one saved Rithmic connection: a ticker plant (live trades, best bid and
// offer, front-month lookups) and a history plant (time-bar replays) with the same credentials,
// one subscription book over the ticker plant that every chart shares, a market-data feed per
// chart, and status texts for the connection service. After a dropped ticker plant logs in
// again, every held subscription is requested again before "Datos <name> reconectados".
//
// ConnectionMessage is raised on the plants' tasks; subscribers move the text to their thread.
// OpenAsync and DisposeAsync are called one at a time.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/signals2/signal.hpp>

#include "Core/Common/CatchingCombiner.h"
#include "Rithmic/IRithmicTransportFactory.h"
#include "Rithmic/RithmicCredentials.h"
#include "Rithmic/RithmicMarketData.h"
#include "Rithmic/RithmicPlantPair.h"
#include "Rithmic/RithmicTiming.h"

namespace vc::rithmic {

class RithmicSubscriptionBook;

class RithmicDataHub final : public std::enable_shared_from_this<RithmicDataHub> {
public:
    // Nothing is connected. Owned through a shared_ptr: the plants' hooks hold it weakly.
    RithmicDataHub(std::string name, RithmicCredentials credentials, RithmicTransportChooser chooser = {},
                   std::optional<RithmicTiming> timing = std::nullopt);
    ~RithmicDataHub();
    RithmicDataHub(const RithmicDataHub&) = delete;
    RithmicDataHub& operator=(const RithmicDataHub&) = delete;

    const std::string& Name() const noexcept { return name_; }
    // The system name in use (corrected after a refused login).
    std::string SystemName() const { return plants_.SystemName(); }

    boost::asio::awaitable<void> OpenAsync(std::stop_token cancellation = {});

    // A chart's feed over the hub's plants and book (not started; its creator disposes it). The
    // plants and book of `inputs` are the hub's. InvalidOperationError "Los datos de Rithmic
    // (<name>) no están conectados" when the hub is not open.
    std::shared_ptr<RithmicMarketData> CreateMarketData(RithmicMarketData::Inputs inputs);
    // The front-month contract on the ticker plant; the same error when not open.
    boost::asio::awaitable<std::optional<std::string>> ResolveFrontMonthAsync(core::market::Instrument instrument,
                                                                               std::stop_token cancellation = {});

    // Silences the drop warnings, then disposes both plants.
    boost::asio::awaitable<void> DisposeAsync();

    std::shared_ptr<RithmicPlant> TickerPlant() const { return plants_.First(); }
    std::shared_ptr<RithmicPlant> HistoryPlant() const { return plants_.Second(); }
    std::shared_ptr<RithmicSubscriptionBook> Book() const;

    boost::signals2::signal<void(const std::string&), core::common::CatchingCombiner> ConnectionMessage{
        core::common::CatchingCombiner("RithmicDataHub.ConnectionMessage")};
    // A plant gave up reconnecting for good (RithmicPlant::Stopped), with its text.
    boost::signals2::signal<void(const std::string&), core::common::CatchingCombiner> Stopped{
        core::common::CatchingCombiner("RithmicDataHub.Stopped")};

private:
    void OnConnectionLost();
    std::string NotConnected() const;

    const std::string name_;
    RithmicPlantPair plants_;
    std::atomic<bool> disposing_{false};
    mutable std::mutex mutex_;
    std::shared_ptr<RithmicSubscriptionBook> book_;
    std::vector<boost::signals2::scoped_connection> connections_;
};

}  // namespace vc::rithmic
