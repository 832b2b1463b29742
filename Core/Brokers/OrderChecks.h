#pragma once
// The checks every trading session makes before it stores or sends anything, in this order:
// armed, then quantity, then price. Each failure is an OrderRefusedException with the user's text.

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Brokers/OrderKind.h"

namespace vc::core::brokers {

class OrderChecks {
public:
    static constexpr std::string_view SimulatedDisarmed = "Operativa desactivada";
    static constexpr std::string_view BrokerDisarmed = "Operativa real desactivada";
    static constexpr std::string_view PriceNotFinite =
        "Precio no válido: el precio de la orden no es un número";

    // "Cantidad no permitida: el máximo por orden es <max>".
    static std::string QuantityText(std::int32_t maxQuantity);

    static void CheckArmed(bool armed, std::string_view disarmedText);
    static void CheckQuantity(std::int32_t quantity, std::int32_t maxQuantity);
    // A limit or stop order needs a finite price; a market order's price plays no part.
    static void CheckPrice(OrderKind kind, double price);
    // A working order moves only to a finite price.
    static void CheckNewPrice(double price);
};

}  // namespace vc::core::brokers
