#pragma once
// The Interactive Brokers contract look-ups of the trading panels on one connection (UI thread
// only): one under way at a time for a symbol on a link, and after a failure the wait before the
// next, shared by every panel that trades it, so that however many panels (side panes, other
// windows) trade the contract, each restoration of the broker link that held asks once.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace vc::core::brokers {
class IIbGateway;
}

namespace vc::core::panel {

class IbContractLookups {
public:
    struct Lookup {
        std::weak_ptr<bool> Asker;       // the panel whose look-up is under way; expired: none
        std::uint32_t Generation = 0;    // that panel's open
        std::int32_t Failures = 0;
        std::chrono::nanoseconds RetryAt{};
        std::uint64_t Restorations = 0;  // the link's held restorations when it was last asked
        std::string Failure;             // the last failure, on the line of every panel waiting
        bool UnderWay() const { return !Asker.expired(); }
    };

    // The look-up of the symbol on that link; none before the first or after one that succeeded.
    Lookup* Find(const std::shared_ptr<brokers::IIbGateway>& gateway, const std::string& symbol);
    // Find's, made when there is none.
    Lookup& Make(const std::shared_ptr<brokers::IIbGateway>& gateway, const std::string& symbol);
    void Forget(const std::shared_ptr<brokers::IIbGateway>& gateway, const std::string& symbol);

private:
    struct Entry {
        std::weak_ptr<brokers::IIbGateway> Gateway;  // a link gone leaves its entries stale
        Lookup Value;
    };
    std::map<std::pair<const void*, std::string>, Entry> lookups_;
};

}  // namespace vc::core::panel
