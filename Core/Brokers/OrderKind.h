#pragma once

#include <string_view>

namespace vc::core::brokers {

enum class OrderKind {
    Limit = 0,
    Stop = 1,
    Market = 2,
};

// "Limit", "Stop" or "Market": the member's name, as log lines write it.
constexpr std::string_view OrderKindName(OrderKind kind) noexcept {
    return kind == OrderKind::Limit ? "Limit" : kind == OrderKind::Stop ? "Stop" : "Market";
}

}  // namespace vc::core::brokers
