/*
 * Throws an OrderRefusedException when a request breaks a rule and returns silently otherwise; the
 * functions keep no state, so the caller supplies the armed flag and the limit.
 */
#include "Core/Brokers/OrderChecks.h"

#include <cmath>

#include "Core/Brokers/OrderRefusedException.h"

namespace vc::core::brokers {

std::string OrderChecks::QuantityText(std::int32_t maxQuantity) {
    return "Cantidad no permitida: el máximo por orden es " + std::to_string(maxQuantity);
}

void OrderChecks::CheckArmed(bool armed, std::string_view disarmedText) {
    if (!armed) throw OrderRefusedException(std::string(disarmedText));
}

void OrderChecks::CheckQuantity(std::int32_t quantity, std::int32_t maxQuantity) {
    // Both ends are allowed: with a maximum of 5, 1 and 5 pass while 0 and 6 are refused.
    if (quantity < 1 || quantity > maxQuantity) throw OrderRefusedException(QuantityText(maxQuantity));
}

void OrderChecks::CheckPrice(OrderKind kind, double price) {
    if (kind != OrderKind::Market) CheckNewPrice(price);
}

void OrderChecks::CheckNewPrice(double price) {
    if (!std::isfinite(price)) throw OrderRefusedException(std::string(PriceNotFinite));
}

}  // namespace vc::core::brokers
