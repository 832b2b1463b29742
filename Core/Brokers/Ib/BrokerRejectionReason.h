#pragma once
// A broker's refusal as the Spanish explanation the user sees.

#include <cstdint>
#include <string>
#include <string_view>

namespace vc::core::brokers {

class BrokerRejectionReason {
public:
    static constexpr std::size_t MaxCleanLength = 220;  // characters before the ellipsis

    // The broker's message on one line: markup tags and runs of white space become one blank, the
    // ends are trimmed, and a text longer than 220 characters is cut to 220 followed by "…".
    static std::string Clean(std::string_view brokerMessage);
    // The reason of the code (or "IBKR no la acepta"), " (código <code>)", and ". IBKR dice: " with
    // the cleaned message when there is one.
    static std::string Explain(std::int32_t code, std::string_view brokerMessage);
};

}  // namespace vc::core::brokers
