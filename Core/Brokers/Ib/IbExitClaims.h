#pragma once
// Which order router of one TWS connection keeps each of the program's orders in line with the
// position, so that an exit is resized or cancelled once however many panels trade the contract:
// the router that placed it, else the first router that needs it (an order adopted after a
// restart, or left by a panel that closed). Thread-safe: the routers run on their own actors.

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace vc::core::brokers {

class IbExitClaims {
public:
    // The order is the router's from now on (it placed it).
    void Claim(std::int32_t orderId, const void* router);
    // Whether the router keeps the order: it holds it, or takes it now because no router did.
    bool TryClaim(std::int32_t orderId, const void* router);
    // The order is finished: no router takes it any more, even one that still lists it because
    // the end has not reached it.
    void Finished(std::int32_t orderId);
    // The router is gone: its orders go to whichever router needs them next.
    void ReleaseAll(const void* router);

private:
    std::mutex mutex_;
    std::unordered_map<std::int32_t, const void*> owners_;  // nullptr: finished
};

}  // namespace vc::core::brokers
