#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vc::ibkr {

// The result of one option-order submission: the broker's first answer, or the link's own status.
struct OptionOrderOutcome {
    std::int32_t OrderId = 0;
    bool Accepted = false;  // the broker took the order or the validation
    std::string Status;     // the broker's order status, or "Rechazada" / "Sin respuesta"
    std::string Message;    // for the user
    // What-if only: the commission quoted, and the margin changes as the broker formats them.
    std::optional<double> Commission;
    std::optional<std::string> InitMarginChange;
    std::optional<std::string> MaintMarginChange;
    std::optional<std::string> MarginCurrency;

    bool operator==(const OptionOrderOutcome&) const = default;
};

}  // namespace vc::ibkr
