#pragma once
// Names, codes and timing of the legs of a bracket plan.

#include <array>
#include <optional>
#include <string_view>

namespace vc::core::brokers {

struct BracketLegs {
    static constexpr std::string_view Stop = "SL";
    static constexpr std::string_view Target = "TP";
    static constexpr std::string_view BreakEven = "BE";
    // The two exit legs, then the three plan legs, in order.
    static constexpr std::array<std::string_view, 2> Legs = {Stop, Target};
    static constexpr std::array<std::string_view, 3> PlanLegs = {Stop, Target, BreakEven};

    // The factor that separates order ids in a leg's line id.
    static constexpr int LegIdStep = 10;
    // The order id of a plan whose entry order id is not known.
    static constexpr int UnknownOrderId = 0;
    // How long a plan whose entry vanished waits for the position to show the fill.
    static constexpr double WaitForPositionSeconds = 10.0;
    // How long a plan without order id waits to be bound to a working order.
    static constexpr double UnboundPlanSeconds = 15.0;

    // SL 1, TP 2, BE 3; none for another name.
    static constexpr std::optional<int> CodeOf(std::string_view leg) noexcept {
        for (std::size_t i = 0; i < PlanLegs.size(); ++i)
            if (PlanLegs[i] == leg) return static_cast<int>(i) + 1;
        return std::nullopt;
    }

    // The leg of a code 1..3; none for another code.
    static constexpr std::optional<std::string_view> LegOf(int code) noexcept {
        if (code < 1 || code > static_cast<int>(PlanLegs.size())) return std::nullopt;
        return PlanLegs[static_cast<std::size_t>(code) - 1];
    }
};

}  // namespace vc::core::brokers
