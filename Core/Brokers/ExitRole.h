#pragma once

namespace vc::core::brokers {

// The part an exit order plays for the open position.
enum class ExitRole {
    Stop = 0,
    Target = 1,
};

}  // namespace vc::core::brokers
