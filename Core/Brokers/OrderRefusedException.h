#pragma once
// A trading session's refusal of a request; its Spanish message is shown to the user unchanged.
// A refusal that comes after an order was already placed (a copy group whose slave failed) carries
// that live order, so that the caller can still protect or cancel it.

#include <optional>
#include <source_location>
#include <string>

#include "Core/Brokers/Order.h"
#include "Core/Common/Errors.h"

namespace vc::core::brokers {

class OrderRefusedException : public common::Error {
public:
    explicit OrderRefusedException(const std::string& message, std::optional<Order> placedOrder = std::nullopt,
                                   std::source_location where = std::source_location::current())
        : Error(message, where), placedOrder_(std::move(placedOrder)) {}

    const std::optional<Order>& PlacedOrder() const noexcept { return placedOrder_; }

private:
    std::optional<Order> placedOrder_;
};

}  // namespace vc::core::brokers
