#pragma once
// Settings of the countdown of the forming candle ("bar_timer"). BottomInset has no row in
// the settings dialog.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Common/FieldTable.h"

namespace vc::core::indicators {

struct BarTimerSettings {
    static constexpr std::string_view TypeName = "BarTimerSettings";

    std::int32_t WarningSeconds = 10;
    bool ShowProgress = true;
    std::optional<std::string> TextColor = "#ffe6edf3";
    std::optional<std::string> WarningColor = "#fff0883e";
    std::optional<std::string> BackgroundColor = "#e6161b22";
    std::optional<std::string> ProgressColor = "#ff2f81f7";
    float BottomInset = 0.0f;

    bool operator==(const BarTimerSettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<BarTimerSettings>& Fields();
};

}  // namespace vc::core::indicators
