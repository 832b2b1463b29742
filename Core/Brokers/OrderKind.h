#pragma once

namespace vc::core::brokers {

enum class OrderKind {
    Limit = 0,
    Stop = 1,
    Market = 2,
};

}  // namespace vc::core::brokers
