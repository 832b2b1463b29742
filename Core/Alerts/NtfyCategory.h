#pragma once

namespace vc::core::alerts {

// The kinds of event that may be sent as a push notification, each switched on by a preference.
enum class NtfyCategory {
    Orders = 0,
    LineAlarms = 1,
    RectangleAlarms = 2,
    IndicatorAlerts = 3,
};

}  // namespace vc::core::alerts
