#pragma once
// The one place that says whether a connection profile may be saved, and which client ids the
// Interactive Brokers profiles may use.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Connections/Connection.h"

namespace vc::core::connections {

class ConnectionRules {
public:
    static constexpr std::string_view SimulatedName = "Simulado";

    // Every problem of the profile, in a fixed order; empty when it is valid. existingNames are
    // the names it must not repeat (compared trimmed, ignoring letter case).
    static std::vector<std::string> Validate(const Connection& profile, std::span<const std::string> existingNames);

    // An ArgumentError with all the messages joined by single blanks when the profile is invalid.
    static void ThrowIfInvalid(const Connection& profile, std::span<const std::string> existingNames);

    // A connection with client id n also opens links with n + 1 … n + 5 (asset search, watchlist
    // quotes, greeks, option chain, option orders): two profiles collide when their ranges meet.
    static constexpr std::int32_t ClientIdSpan = 6;
    static bool ClientIdsCollide(std::int32_t a, std::int32_t b) noexcept;
    // The client id a profile connects with: its own, else `savedClientId` (the Interactive
    // Brokers connection's saved one).
    static std::int32_t ClientIdOf(const Connection& profile, std::int32_t savedClientId) noexcept;
    // One Spanish sentence per pair of Interactive Brokers profiles whose client ids collide, in
    // the profiles' order; empty when none do.
    static std::vector<std::string> ClientIdClashes(std::span<const Connection> profiles, std::int32_t savedClientId);
    // A client id for a new Interactive Brokers profile that collides with no profile's nor with
    // `savedClientId`: the first such of the ids `draw` gives (at most 1000 tries), else the first
    // free multiple of 10 from 1000 on.
    static std::int32_t FreeClientId(std::span<const Connection> profiles, std::int32_t savedClientId,
                                     const std::function<std::int32_t()>& draw);
};

}  // namespace vc::core::connections
