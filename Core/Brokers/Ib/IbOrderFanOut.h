#pragma once
// Hands every order callback of one TWS connection to every trading actor registered with it, so
// that any number of trading panels trade through one link. The list is replaced as a whole on
// every change; posting reads it under the lock and posts outside it, in registration order. It
// also holds the connection's exit claims, shared by the routers of its actors.

#include <memory>
#include <mutex>
#include <vector>

#include "Core/Brokers/Ib/IbExitClaims.h"
#include "Core/Brokers/Ib/IbTradingActor.h"

namespace vc::core::brokers {

class IbOrderFanOut {
public:
    void Add(const std::shared_ptr<IbTradingActor>& actor);
    // Every occurrence, by identity.
    void Remove(const std::shared_ptr<IbTradingActor>& actor);
    // To every actor registered at the moment of the call; never waits.
    void Post(const IbTradingActor::Work& work) const;
    const std::shared_ptr<IbExitClaims>& ExitClaims() const noexcept { return exitClaims_; }

private:
    using List = std::shared_ptr<const std::vector<std::shared_ptr<IbTradingActor>>>;

    mutable std::mutex gate_;
    List actors_ = std::make_shared<const std::vector<std::shared_ptr<IbTradingActor>>>();
    const std::shared_ptr<IbExitClaims> exitClaims_ = std::make_shared<IbExitClaims>();
};

}  // namespace vc::core::brokers
