#pragma once
// The left panel's rows and the short Spanish texts it prints, from what broker connections and
// trading sessions report. Pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Brokers/Order.h"
#include "Core/Brokers/OrderRow.h"
#include "Core/Brokers/PositionRow.h"
#include "Core/Brokers/TradingSnapshotView.h"

namespace vc::core::brokers {

class PanelRows {
public:
    // The placeholder of any unknown value.
    static constexpr std::string_view NoValue = "—";

    static std::string Balance(std::optional<double> balance, std::string_view currency);
    // The amount in dollars: itself for "USD" (any case), amount ÷ rate for another code with a
    // positive rate; none otherwise.
    static std::optional<double> ToDollars(std::optional<double> amount, std::string_view baseCurrency,
                                           std::optional<double> baseUnitsPerDollar);
    // (dollars, "USD") when converted or when the amount is absent; else (amount, base currency).
    static std::pair<std::optional<double>, std::string> PnlForDisplay(std::optional<double> amount,
                                                                       std::string_view baseCurrency,
                                                                       std::optional<double> baseUnitsPerDollar);
    static std::string SignedMoney(std::optional<double> amount, std::string_view currency);
    static std::string SignedMoney(std::optional<double> dollars);
    // "—" without an account; "U123 (paper)", "U123 (REAL)" or the account alone.
    static std::string AccountText(std::optional<std::string_view> account, std::optional<bool> isPaper);
    static std::string_view PositionSide(std::int32_t quantity) noexcept;
    static std::string_view OrderSide(Side side) noexcept;
    static std::string_view OrderKindText(OrderKind kind) noexcept;
    // direction × (bid or ask − entry) × |quantity| × point value; none when flat or any input is
    // absent.
    static std::optional<double> OpenPnl(std::int32_t quantity, std::optional<double> entry,
                                         std::optional<double> pointValue, std::optional<double> bid,
                                         std::optional<double> ask);
    static PositionRow FromGatewayPosition(std::string_view symbol, std::int32_t quantity, double averageCost,
                                           std::optional<double> pointValue, std::optional<double> bid,
                                           std::optional<double> ask, bool canClose);
    static PositionRow FromSession(std::string_view symbol, const TradingSnapshotView& position, double pointValue,
                                   std::optional<double> bid, std::optional<double> ask);
    static std::vector<OrderRow> FromOrders(std::string_view symbol, const std::vector<Order>& orders);
};

}  // namespace vc::core::brokers
