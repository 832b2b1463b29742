#pragma once
// Pure functions of bracket plans: default leg prices, the chart line ids of legs, the exits a
// position lacks, the crossed-price check and the exit orders of a filled entry. Any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Brokers/Bracket.h"
#include "Core/Brokers/ExitOrder.h"
#include "Core/Brokers/Order.h"

namespace vc::core::brokers {

class BracketHelpers {
public:
    // The order id under which the legs hanging off the open position are keyed.
    static constexpr std::int32_t PositionOrderId = 0;

    // The chart line id of a leg: -(order id × 10) - the leg's code (SL 1, TP 2, BE 3), saturated
    // to 32 bits. An ArgumentOutOfRangeError for another leg name.
    static std::int32_t LegLineId(std::int32_t orderId, std::string_view leg);

    // (leg, order id) of a negative line id whose last digit is a leg code; none otherwise.
    static std::optional<std::pair<std::string, std::int32_t>> DecodeLegLineId(std::int32_t lineId) noexcept;

    // "SL" when no exit order (the side that closes the position, external ones too) is a stop,
    // then "TP" when none is a limit; empty when flat.
    static std::vector<std::string> MissingExitLegs(std::int32_t positionQuantity, const std::vector<Order>& orders);

    // Why an exit leg at `price` would fill at once (or cannot be checked without a quote); none
    // when it is fine.
    static std::optional<std::string> CrossedExitReason(std::string_view leg, std::int32_t positionQuantity,
                                                        double price, std::optional<double> bid,
                                                        std::optional<double> ask);

    // The order's price moved `ticks` ticks away from it: a stop against the entry, any other leg
    // in its favour; rounded to 10 decimals. None for ticks <= 0.
    static std::optional<double> DefaultLegPrice(const Order& order, std::string_view leg, double tickSize,
                                                 std::int32_t ticks) noexcept;

    // The plan of a just-placed entry: its side, quantity, kind and price, default stop and target,
    // no break-even price, the given offset.
    static std::shared_ptr<Bracket> DefaultBracket(const Order& order, double tickSize, std::int32_t stopTicks,
                                                   std::int32_t targetTicks, std::int32_t breakEvenOffsetTicks);

    // The stop then the target of a filled plan, each for the whole current position, on the side
    // opposite the entry.
    static std::vector<ExitOrder> ExitOrdersFor(const Bracket& bracket, std::int32_t positionQuantity);

    // The contracts an exit of that side and kind still has to cover: |position| when it closes the
    // position, less the working orders of that side and kind (external ones too); 0 when it would
    // not close the position (flat, or the position's own side).
    static std::int32_t UncoveredExitQuantity(std::int32_t positionQuantity, Side side, OrderKind kind,
                                              const std::vector<Order>& orders);
};

}  // namespace vc::core::brokers
