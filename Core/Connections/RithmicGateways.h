#pragma once
// The named Rithmic gateways a profile can pick, in the order the connections dialog lists them.

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace vc::core::connections {

class RithmicGateways {
public:
    static constexpr std::string_view DefaultName = "Chicago Area";

    // Name and secure WebSocket address: the production gateway, then the test gateway.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> Known = {{
        {"Chicago Area", "wss://rprotocol.rithmic.com:443"},
        {"Test", "wss://rituz00100.rithmic.com:443"},
    }};

    // The address of a named gateway (exact name); none for another name.
    static std::optional<std::string_view> UrlOf(std::string_view name) noexcept {
        for (const auto& [n, url] : Known)
            if (n == name) return url;
        return std::nullopt;
    }
};

}  // namespace vc::core::connections
