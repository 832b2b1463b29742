/*
 * Keeps one look-up record per link address and symbol, so panels asking for the same pair share
 * it. Find drops a record whose link is no longer the one given, and Make relies on that before
 * adding a new one.
 */
#include "Core/Panel/IbContractLookups.h"

#include <iterator>

namespace vc::core::panel {

IbContractLookups::Lookup* IbContractLookups::Find(const std::shared_ptr<brokers::IIbGateway>& gateway,
                                                   const std::string& symbol) {
    const auto found = lookups_.find({gateway.get(), symbol});
    if (found == lookups_.end()) return nullptr;
    // Another link made at the address of one gone.
    if (found->second.Gateway.lock() != gateway) {
        lookups_.erase(found);
        return nullptr;
    }
    return &found->second.Value;
}

IbContractLookups::Lookup& IbContractLookups::Make(const std::shared_ptr<brokers::IIbGateway>& gateway,
                                                   const std::string& symbol) {
    if (Lookup* existing = Find(gateway, symbol)) return *existing;
    // Sweeping dead links before each insertion keeps reconnections from piling up entries.
    for (auto at = lookups_.begin(); at != lookups_.end();)
        at = at->second.Gateway.expired() ? lookups_.erase(at) : std::next(at);
    // Map nodes do not move, so the returned reference lasts until this entry is erased.
    Entry& entry = lookups_[{gateway.get(), symbol}];
    entry = Entry{gateway, {}};
    return entry.Value;
}

void IbContractLookups::Forget(const std::shared_ptr<brokers::IIbGateway>& gateway, const std::string& symbol) {
    lookups_.erase({gateway.get(), symbol});
}

}  // namespace vc::core::panel
