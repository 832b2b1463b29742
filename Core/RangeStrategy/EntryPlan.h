#pragma once
// One planned bracket entry of an automatic strategy: made by the planners and by the range and
// pattern plans, admitted by the order guard. Immutable value; deconstructs into its seven members.

#include <cstdint>
#include <optional>
#include <string>

#include "Core/Brokers/Side.h"
#include "Core/Common/Numeric.h"

namespace vc::core::rangestrategy {

struct EntryPlan {
    double ZoneKey = 0;  // names the zone or setup; the guard admits one order per key per Madrid day
    brokers::Side Side = brokers::Side::Buy;
    double Entry = 0;                 // limit price
    double Stop = 0;                  // protective stop
    double Target = 0;                // profit target
    std::int32_t ConfirmedIndex = 0;  // candle of the planner's list on which the setup became valid
    std::optional<std::string> Note;  // for the user; none for order-block plans

    bool operator==(const EntryPlan& o) const noexcept {
        using common::SameDouble;
        return SameDouble(ZoneKey, o.ZoneKey) && Side == o.Side && SameDouble(Entry, o.Entry) &&
               SameDouble(Stop, o.Stop) && SameDouble(Target, o.Target) && ConfirmedIndex == o.ConfirmedIndex &&
               Note == o.Note;
    }
};

}  // namespace vc::core::rangestrategy
