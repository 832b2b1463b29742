#pragma once
// The one place that says whether a connection profile may be saved.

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
};

}  // namespace vc::core::connections
