#pragma once
// Whether the legs of a strategy can go as one broker order, and how. Refusals come back as
// results with a Spanish message; nothing throws.

#include <cstdint>
#include <string>

#include "Core/Options/OptionOrderPlanResult.h"
#include "Core/Options/OptionStrategy.h"

namespace vc::core::options {

class OptionOrderPlanner {
public:
    static constexpr std::int32_t MaxLegs = 4;
    static constexpr std::int32_t DefaultMaxContracts = 10;
    static constexpr const char* UnpricedMessage = "Falta el precio de alguna pata: IBKR aun no ha enviado cotizacion";

    // "Cantidad no permitida: el maximo por orden es " and the maximum in Spanish.
    static std::string QuantityRefusal(std::int32_t maxContracts);

    // Checks, first failure wins: legs present; at most 4; same underlying, type, currency and
    // multiplier; for a combination the same exchange; every leg priced; combination units (the
    // common divisor of the quantities) within maxContracts. Then one order leg per strategy leg with
    // its ratio and side, and the net of one unit at the legs' prices.
    static OptionOrderPlanResult Build(const OptionStrategy& strategy, std::int32_t maxContracts = DefaultMaxContracts);

    // 0.05 when |price| ≥ 3, else 0.01.
    static double TickFor(double price) noexcept;
    // To the nearest tick, halves away from zero, in plain double arithmetic (1.005 gives 1.00).
    static double Snap(double price) noexcept;
    // Euclid's greatest common divisor; wide enough for the magnitude of any 32-bit quantity.
    static std::int64_t Gcd(std::int64_t a, std::int64_t b) noexcept;
    static OptionOrderPlanResult Fail(std::string error);
};

}  // namespace vc::core::options
