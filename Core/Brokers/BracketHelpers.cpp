/*
 * Folds a leg and its order id into one negative chart line id and back, derives default leg
 * prices from an entry, and compares the exits a position needs with the orders that already work.
 * Everything is computed from the arguments, with no state kept between calls. A positive position
 * quantity means long, which exits by selling; a negative one means short, which exits by buying.
 * ExitOrdersFor is the exception: it takes its side from the plan and only the size from the
 * position.
 */
#include "Core/Brokers/BracketHelpers.h"

#include <algorithm>
#include <cstdlib>

#include "Core/Brokers/BracketLegs.h"
#include "Core/Common/Errors.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Common/Numeric.h"

namespace vc::core::brokers {

std::int32_t BracketHelpers::LegLineId(std::int32_t orderId, std::string_view leg) {
    const std::optional<int> code = BracketLegs::CodeOf(leg);
    if (!code) throw common::ArgumentOutOfRangeError("Tramo de bracket desconocido: \"" + std::string(leg) + "\"");
    // Order 12 with the stop gives -(12 × 10) - 1 = -121. The product is taken in 64 bits because
    // a large order id times 10 does not fit in 32; an id that has been saturated no longer
    // carries its order and leg. A negative order id would give a positive line id, which
    // DecodeLegLineId turns down.
    const std::int64_t id = -(static_cast<std::int64_t>(orderId) * BracketLegs::LegIdStep) - *code;
    return common::SaturateToInt32(static_cast<double>(id));
}

std::optional<std::pair<std::string, std::int32_t>> BracketHelpers::DecodeLegLineId(std::int32_t lineId) noexcept {
    if (lineId >= 0) return std::nullopt;
    // Widened before negating, since the negation of the smallest 32-bit value does not fit in 32
    // bits. For -121, n is 121: remainder 1 is the stop and quotient 12 the order id. For -120 the
    // remainder is 0, which is no leg code, so nothing is returned.
    const std::int64_t n = -static_cast<std::int64_t>(lineId);
    const std::optional<std::string_view> leg = BracketLegs::LegOf(static_cast<int>(n % BracketLegs::LegIdStep));
    if (!leg) return std::nullopt;
    return std::pair<std::string, std::int32_t>(std::string(*leg),
                                                static_cast<std::int32_t>(n / BracketLegs::LegIdStep));
}

std::vector<std::string> BracketHelpers::MissingExitLegs(std::int32_t positionQuantity,
                                                         const std::vector<Order>& orders) {
    std::vector<std::string> missing;
    if (positionQuantity == 0) return missing;
    const Side exitSide = positionQuantity > 0 ? Side::Sell : Side::Buy;
    bool anyStop = false;
    bool anyLimit = false;
    for (const Order& order : orders) {
        // An order counts here whatever its quantity, so a stop for one contract is enough for a
        // position of five; UncoveredExitQuantity is the method that measures size.
        if (order.Side != exitSide) continue;
        anyStop = anyStop || order.Kind == OrderKind::Stop;
        anyLimit = anyLimit || order.Kind == OrderKind::Limit;
    }
    if (!anyStop) missing.emplace_back(BracketLegs::Stop);
    if (!anyLimit) missing.emplace_back(BracketLegs::Target);
    return missing;
}

std::optional<std::string> BracketHelpers::CrossedExitReason(std::string_view leg, std::int32_t positionQuantity,
                                                             double price, std::optional<double> bid,
                                                             std::optional<double> ask) {
    const bool isLong = positionQuantity > 0;
    // A long position exits by selling, which trades against the bid; a short one buys back at the
    // ask.
    const std::optional<double> quote = isLong ? bid : ask;
    if (!quote) return "Sin cotización: no se puede comprobar que el precio no esté ya cruzado, no se coloca";
    const bool isStop = leg == BracketLegs::Stop;
    // A long position's stop and a short position's target belong below the quote, the other two
    // above it, so comparing the two flags picks the side. Touching the quote already counts as
    // crossed: a long stop at 100 with the bid at 100 is refused.
    const bool below = isStop == isLong;  // the leg must stay below the quote
    const bool crossed = below ? price >= *quote : price <= *quote;
    if (!crossed) return std::nullopt;
    return "El " + std::string(leg) + " a " + common::FormatNumber(price, "0.00###") + " ya está cruzado por el mercado (" +
           (isLong ? "bid" : "ask") + " " + common::FormatNumber(*quote, "0.00###") +
           ") y se ejecutaría al instante: debe quedar " + (below ? "por debajo" : "por encima") + " del precio";
}

std::optional<double> BracketHelpers::DefaultLegPrice(const Order& order, std::string_view leg, double tickSize,
                                                      std::int32_t ticks) noexcept {
    if (ticks <= 0) return std::nullopt;
    // For a buy at 100 with a tick of 0.25 and 8 ticks, stopDirection is -1: the stop lands at 98
    // and any other leg at 102. A sell mirrors both.
    const int stopDirection = order.Side == Side::Sell ? 1 : -1;
    const int direction = leg == BracketLegs::Stop ? stopDirection : -stopDirection;
    return common::RoundTenDecimals(order.Price + ticks * tickSize * direction);
}

std::shared_ptr<Bracket> BracketHelpers::DefaultBracket(const Order& order, double tickSize, std::int32_t stopTicks,
                                                        std::int32_t targetTicks, std::int32_t breakEvenOffsetTicks) {
    return std::make_shared<Bracket>(order.Side, order.Quantity,
                                     DefaultLegPrice(order, BracketLegs::Stop, tickSize, stopTicks),
                                     DefaultLegPrice(order, BracketLegs::Target, tickSize, targetTicks), order.Kind,
                                     order.Price, std::nullopt, breakEvenOffsetTicks);
}

std::vector<ExitOrder> BracketHelpers::ExitOrdersFor(const Bracket& bracket, std::int32_t positionQuantity) {
    // The size held now replaces the plan's quantity, so a partly filled entry gets exits for what
    // it really opened. A leg without a price adds no order.
    const auto quantity = static_cast<std::int32_t>(std::llabs(positionQuantity));
    const Side side = OppositeOf(bracket.EntrySide);
    std::vector<ExitOrder> exits;
    if (bracket.StopPrice) exits.push_back({side, OrderKind::Stop, *bracket.StopPrice, quantity});
    if (bracket.TargetPrice) exits.push_back({side, OrderKind::Limit, *bracket.TargetPrice, quantity});
    return exits;
}

std::int32_t BracketHelpers::UncoveredExitQuantity(std::int32_t positionQuantity, Side side, OrderKind kind,
                                                   const std::vector<Order>& orders) {
    const bool closes = side == Side::Sell ? positionQuantity > 0 : positionQuantity < 0;
    if (!closes) return 0;
    // Long 5 with working sell stops of 2 and 1 leaves 2 uncovered; stops totalling 7 would leave
    // -2, which the final max lifts to 0.
    std::int64_t uncovered = std::abs(std::int64_t{positionQuantity});
    for (const Order& order : orders)
        if (order.Side == side && order.Kind == kind) uncovered -= order.Quantity;
    return static_cast<std::int32_t>(std::max<std::int64_t>(uncovered, 0));
}

}  // namespace vc::core::brokers
