/*
 * Opens two sessions one after the other and, when the first try fails in a way that yields a
 * corrected system name, repeats the whole opening once with that name. OpenAsync drives this
 * through ConnectPlantsAsync, which builds fresh plants on each pass, since a disconnected plant
 * is not connected again. The mutex guards the two plant pointers and the system name; it is held
 * just to copy or swap them, not across a co_await.
 */
#include "Rithmic/RithmicPlantPair.h"

#include "Core/Common/Text.h"
#include "Rithmic/RithmicFailures.h"
#include "Rithmic/RithmicPlant.h"
#include "Rithmic/RithmicSystems.h"

namespace vc::rithmic {

RithmicPlantPair::RithmicPlantPair(int firstInfraType, int secondInfraType, RithmicCredentials credentials,
                                   RithmicTransportChooser chooser, std::optional<RithmicTiming> timing)
    : firstInfraType_(firstInfraType),
      secondInfraType_(secondInfraType),
      credentials_(std::move(credentials)),
      chooser_(std::move(chooser)),
      timing_(timing),
      systemName_(core::common::Text::Trim(credentials_.SystemName)) {}

std::shared_ptr<RithmicPlant> RithmicPlantPair::First() const {
    std::lock_guard lock(mutex_);
    return first_;
}

std::shared_ptr<RithmicPlant> RithmicPlantPair::Second() const {
    std::lock_guard lock(mutex_);
    return second_;
}

std::string RithmicPlantPair::SystemName() const {
    std::lock_guard lock(mutex_);
    return systemName_;
}

std::shared_ptr<RithmicPlant> RithmicPlantPair::NewPlant(int infraType, const RithmicCredentials& credentials) const {
    // Without a chooser the factory is null, which leaves the choice of transport to
    // RithmicPlant::Create.
    return RithmicPlant::Create(infraType, credentials, chooser_ ? chooser_(infraType) : nullptr,
                                timing_.value_or(RithmicTiming{}));
}

boost::asio::awaitable<void> RithmicPlantPair::ConnectPlantsAsync(std::stop_token cancellation) {
    const RithmicCredentials credentials = credentials_.WithSystemName(SystemName());
    const std::shared_ptr<RithmicPlant> first = NewPlant(firstInfraType_, credentials);
    const std::shared_ptr<RithmicPlant> second = NewPlant(secondInfraType_, credentials);
    {
        // The plants are published before they log in, so DisposeAsync can still reach them when a
        // login fails or is under way.
        std::lock_guard lock(mutex_);
        first_ = first;
        second_ = second;
    }
    co_await first->ConnectAsync(cancellation);
    co_await second->ConnectAsync(cancellation);
}

boost::asio::awaitable<void> RithmicPlantPair::OpenAsync(std::stop_token cancellation) {
    // A catch handler cannot contain co_await, so the exception is carried out of it and handled
    // below.
    std::exception_ptr failure;
    try {
        co_await ConnectPlantsAsync(cancellation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    if (!RithmicFailures::IsRithmic(failure)) std::rethrow_exception(failure);
    // Disposal comes before the correction, so no plant is left behind if CorrectOrThrow throws;
    // the stored name then also stays as it was.
    co_await DisposeAsync();
    const std::string corrected = RithmicSystems::CorrectOrThrow(failure, SystemName());
    {
        std::lock_guard lock(mutex_);
        systemName_ = corrected;
    }
    co_await ConnectPlantsAsync(cancellation);
}

boost::asio::awaitable<void> RithmicPlantPair::DisposeAsync() {
    std::shared_ptr<RithmicPlant> first;
    std::shared_ptr<RithmicPlant> second;
    {
        std::lock_guard lock(mutex_);
        // Moving the pointers out under the lock makes a second call find nulls and do nothing.
        first = std::move(first_);
        second = std::move(second_);
    }
    if (first) co_await first->DisposeAsync();
    if (second) co_await second->DisposeAsync();
}

}  // namespace vc::rithmic
