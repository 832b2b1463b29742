#pragma once

#include <optional>
#include <string>

namespace vc::core::brokers {

// One account of the left panel.
struct AccountRow {
    std::string ConnectionName;  // "IBKR", the Rithmic connection's name, "Simulado"
    std::string Account;
    std::optional<double> Balance;
    std::string Currency;  // of the balance
    std::optional<double> ClosedPnlDollars;
    std::optional<double> OpenPnlDollars;
    std::optional<bool> IsPaper;  // none when unknown
    bool IsMarketDataProvider = false;
    std::string PnlCurrency = "USD";  // of the two results

    bool operator==(const AccountRow&) const = default;
};

}  // namespace vc::core::brokers
