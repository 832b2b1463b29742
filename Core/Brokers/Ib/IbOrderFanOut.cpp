/*
 * Passes each order callback on to the registered actors. Add and Remove build a new list and swap
 * it in, so the one Post is walking never changes.
 */
#include "Core/Brokers/Ib/IbOrderFanOut.h"

#include <algorithm>

namespace vc::core::brokers {

void IbOrderFanOut::Add(const std::shared_ptr<IbTradingActor>& actor) {
    std::lock_guard lock(gate_);
    auto list = std::make_shared<std::vector<std::shared_ptr<IbTradingActor>>>(*actors_);
    list->push_back(actor);
    actors_ = std::move(list);
}

void IbOrderFanOut::Remove(const std::shared_ptr<IbTradingActor>& actor) {
    std::lock_guard lock(gate_);
    auto list = std::make_shared<std::vector<std::shared_ptr<IbTradingActor>>>(*actors_);
    std::erase(*list, actor);
    actors_ = std::move(list);
}

void IbOrderFanOut::Post(const IbTradingActor::Work& work) const {
    List actors;
    {
        std::lock_guard lock(gate_);
        // The copied pointer keeps this list and its actors alive through the loop, even if one is
        // removed meanwhile.
        actors = actors_;
    }
    for (const auto& actor : *actors) actor->Post(work);
}

}  // namespace vc::core::brokers
