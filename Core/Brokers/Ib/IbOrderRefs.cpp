/*
 * Builds and parses the text reference that marks an order as the program's own, as protective,
 * and as a strategy's. The base ends at the first colon, so a key may itself contain colons.
 */
#include "Core/Brokers/Ib/IbOrderRefs.h"

namespace vc::core::brokers {

std::string IbOrderRefs::For(bool protective, const std::optional<std::string>& strategyKey) {
    std::string ref(protective ? ProtectiveBase : Base);
    if (strategyKey) {
        ref += ':';
        ref += *strategyKey;
    }
    return ref;
}

std::string_view IbOrderRefs::BaseOf(std::string_view orderRef) noexcept {
    // Without a colon, find returns npos and substr takes the whole text.
    return orderRef.substr(0, orderRef.find(':'));
}

bool IbOrderRefs::IsOwn(std::string_view orderRef) noexcept {
    const std::string_view base = BaseOf(orderRef);
    return base == Base || base == ProtectiveBase;
}

bool IbOrderRefs::IsProtective(std::string_view orderRef) noexcept { return BaseOf(orderRef) == ProtectiveBase; }

std::optional<std::string> IbOrderRefs::StrategyOf(std::string_view orderRef) {
    const std::size_t colon = orderRef.find(':');
    // "QZV:" passes this check and yields an empty key, not none.
    if (!IsOwn(orderRef) || colon == std::string_view::npos) return std::nullopt;
    return std::string(orderRef.substr(colon + 1));
}

}  // namespace vc::core::brokers
