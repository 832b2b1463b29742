/*
 * Converts positions, orders and account figures into the rows and texts of the panel. A missing
 * input stays an empty optional through the calculations and becomes NoValue only when text is
 * made, so an unknown amount is not mistaken for zero. Both position builders share OpenPnl and
 * differ in how they obtain the average price.
 */
#include "Core/Brokers/PanelRows.h"

#include <cmath>

#include "Core/Brokers/Money.h"
#include "Core/Brokers/TradingLogic.h"
#include "Core/Common/Text.h"

namespace vc::core::brokers {

std::string PanelRows::Balance(std::optional<double> balance, std::string_view currency) {
    return balance ? Money::Plain(*balance, currency, 2) : std::string(NoValue);
}

// The rate counts base units per dollar, so the amount is divided: 92 EUR at 0.92 gives 100
// dollars. An amount already in USD needs no rate; without a base currency or a positive rate
// there is no result.
std::optional<double> PanelRows::ToDollars(std::optional<double> amount, std::string_view baseCurrency,
                                           std::optional<double> baseUnitsPerDollar) {
    if (!amount) return std::nullopt;
    if (common::Text::EqualsIgnoreCase(baseCurrency, "USD")) return amount;
    if (!baseCurrency.empty() && baseUnitsPerDollar && *baseUnitsPerDollar > 0) return *amount / *baseUnitsPerDollar;
    return std::nullopt;
}

std::pair<std::optional<double>, std::string> PanelRows::PnlForDisplay(std::optional<double> amount,
                                                                       std::string_view baseCurrency,
                                                                       std::optional<double> baseUnitsPerDollar) {
    const std::optional<double> dollars = ToDollars(amount, baseCurrency, baseUnitsPerDollar);
    // Falls back to the base currency only when an amount exists but cannot be converted, so the
    // number and its currency code stay matched; a missing amount is labelled USD.
    if (dollars || !amount) return {dollars, "USD"};
    return {amount, std::string(baseCurrency)};
}

std::string PanelRows::SignedMoney(std::optional<double> amount, std::string_view currency) {
    return amount ? Money::Signed(*amount, currency, 2) : std::string(NoValue);
}

std::string PanelRows::SignedMoney(std::optional<double> dollars) { return SignedMoney(dollars, "USD"); }

std::string PanelRows::AccountText(std::optional<std::string_view> account, std::optional<bool> isPaper) {
    if (!account || account->empty()) return std::string(NoValue);
    std::string text(*account);
    // With no word on whether the account is paper, neither suffix is added.
    if (isPaper) text += *isPaper ? " (paper)" : " (REAL)";
    return text;
}

// Meant for an open position: 0 takes the same branch as a short one.
std::string_view PanelRows::PositionSide(std::int32_t quantity) noexcept { return quantity > 0 ? "Largo" : "Corto"; }

std::string_view PanelRows::OrderSide(Side side) noexcept { return side == Side::Buy ? "Compra" : "Venta"; }

std::string_view PanelRows::OrderKindText(OrderKind kind) noexcept {
    switch (kind) {
        case OrderKind::Limit: return "Limite";
        case OrderKind::Market: return "Mercado";
        // Leaves the switch for the return below, which also gives any value outside the enum a
        // text.
        case OrderKind::Stop: break;
    }
    return "Stop";
}

std::optional<double> PanelRows::OpenPnl(std::int32_t quantity, std::optional<double> entry,
                                         std::optional<double> pointValue, std::optional<double> bid,
                                         std::optional<double> ask) {
    if (!entry || !pointValue) return std::nullopt;
    // Valued where it would close, as the trading panel and the chart's position line value it.
    const std::optional<double> points = TradingLogic::OpenPoints(quantity, *entry, bid, ask);
    if (!points) return std::nullopt;
    // OpenPoints was given the signed quantity, so only the size counts here: -2 contracts with 3
    // points at 50 per point give 300. Converting to double before std::abs avoids overflow at the
    // smallest int32.
    return std::abs(static_cast<double>(quantity)) * *points * *pointValue;
}

PositionRow PanelRows::FromGatewayPosition(std::string_view symbol, std::int32_t quantity, double averageCost,
                                           std::optional<double> pointValue, std::optional<double> bid,
                                           std::optional<double> ask, bool canClose) {
    // The gateway's average cost includes the point value, so it is divided out: 250000 at 50 per
    // point is a price of 5000. Without a positive point value the average stays empty, and with
    // it the open P&L.
    const std::optional<double> average =
        pointValue && *pointValue > 0 ? std::optional<double>(averageCost / *pointValue) : std::nullopt;
    return {std::string(symbol), quantity, average, OpenPnl(quantity, average, pointValue, bid, ask), canClose};
}

// The session's average is already a price and is used undivided; such a row can always be closed.
PositionRow PanelRows::FromSession(std::string_view symbol, const TradingSnapshotView& position, double pointValue,
                                   std::optional<double> bid, std::optional<double> ask) {
    return {std::string(symbol), position.Quantity, position.AveragePrice,
            OpenPnl(position.Quantity, position.AveragePrice, pointValue, bid, ask), true};
}

// Keeps the order of the input and gives each row the same symbol, as an Order carries none.
std::vector<OrderRow> PanelRows::FromOrders(std::string_view symbol, const std::vector<Order>& orders) {
    std::vector<OrderRow> rows;
    rows.reserve(orders.size());
    for (const Order& o : orders)
        rows.push_back({std::string(symbol), o.Side, o.Kind, o.Quantity, o.Price, o.IsProtective, o.OrderId, o.External});
    return rows;
}

}  // namespace vc::core::brokers
