#pragma once
// Two plants of one saved connection opened with the same credentials, the second only after the
// first has logged in: the ticker and history plants of the market-data hub, the order and PnL
// plants of the trading account. A login refused for its system name is corrected once
// (RithmicSystems) and the corrected name kept for later opens.

#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "Rithmic/IRithmicTransportFactory.h"
#include "Rithmic/RithmicCredentials.h"
#include "Rithmic/RithmicTiming.h"

namespace vc::rithmic {

class RithmicPlant;

class RithmicPlantPair {
public:
    RithmicPlantPair(int firstInfraType, int secondInfraType, RithmicCredentials credentials,
                     RithmicTransportChooser chooser, std::optional<RithmicTiming> timing);

    // Creates and logs in both plants. A RithmicException disposes them; when its text lists the
    // valid systems, the name is corrected and both are opened once more (whatever that raises
    // propagates and its plants stay until DisposeAsync). Other failures propagate at once,
    // leaving the plants.
    boost::asio::awaitable<void> OpenAsync(std::stop_token cancellation);
    // Takes both plants away and disposes them, the first one first.
    boost::asio::awaitable<void> DisposeAsync();

    std::shared_ptr<RithmicPlant> First() const;
    std::shared_ptr<RithmicPlant> Second() const;
    // The system name in use: the credentials' trimmed, or the corrected one.
    std::string SystemName() const;

private:
    boost::asio::awaitable<void> ConnectPlantsAsync(std::stop_token cancellation);
    std::shared_ptr<RithmicPlant> NewPlant(int infraType, const RithmicCredentials& credentials) const;

    const int firstInfraType_;
    const int secondInfraType_;
    const RithmicCredentials credentials_;
    const RithmicTransportChooser chooser_;
    const std::optional<RithmicTiming> timing_;
    mutable std::mutex mutex_;
    std::string systemName_;
    std::shared_ptr<RithmicPlant> first_;
    std::shared_ptr<RithmicPlant> second_;
};

}  // namespace vc::rithmic
