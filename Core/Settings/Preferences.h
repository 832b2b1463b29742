#pragma once
// The user's preferences: trading defaults, chart display, push notifications, macro-calendar
// filters, update channel, lower-timeframe window, quick timeframes, latency and repaint
// settings and the sound of each trading event. An immutable value: changes are copies.

#include <cstdint>
#include <string>

#include "Core/Alerts/NtfyCategory.h"
#include "Core/Common/FieldTable.h"
#include "Core/Settings/SidePane.h"
#include "Core/Sounds/SoundSettings.h"

namespace vc::core::settings {

struct Preferences {
    std::int32_t AlarmDistanceTicks = 2;
    bool CrossTrading = true;
    std::int32_t DefaultStopTicks = 0;
    std::int32_t DefaultTargetTicks = 0;
    std::int32_t BreakEvenOffsetTicks = 1;
    bool ShowContractNumbers = true;
    bool ShowCandlePointOfControl = false;
    std::int32_t AutoZoomCandles = 300;
    bool ArmOrdersByDefault = true;
    bool BracketEnabled = true;
    std::string NtfyTopic;
    std::string NtfyServer;
    std::string TickServer;
    std::string MacroCalendarServer;  // the weekly macro-calendar feed's https address; empty: none
    bool NtfyOrders = true;
    bool NtfySimulatedOrders = false;
    bool NtfyLineAlarms = true;
    bool NtfyRectangleAlarms = true;
    bool NtfyIndicatorAlerts = true;
    bool MacroCalendarHighImpactOnly = false;
    bool MacroCalendarShowPast = false;
    bool MacroCalendarUnitedStatesOnly = false;
    std::string UpdateChannel = "stable";
    bool LowerTimeframeWindow = false;
    std::int32_t LowerTimeframeWidth = 360;
    std::int32_t LowerTimeframeHeight = 220;
    std::string QuickTimeframes;
    std::string QuickTimeframesTopPane;
    std::string QuickTimeframesBottomPane;
    double NumbersMinZoom = 0.5;
    double NumbersMinZoomTopPane = 0.5;
    double NumbersMinZoomBottomPane = 0.5;
    std::int32_t LatencyWarningMs = 1000;
    std::int32_t RepaintIntervalMs = 33;
    sounds::SoundSettings Sounds;

    static constexpr double MinNumbersZoom = 0.26;
    static constexpr double MaxNumbersZoom = 3;
    static constexpr double DefaultNumbersZoom = 0.5;

    // Every field but `Sounds`, in declaration order, with its JSON key and range.
    static const common::FieldTable<Preferences>& Fields();

    bool SendsToNtfy(alerts::NtfyCategory category) const;
    bool SendsOrderToNtfy(bool simulated) const;
    std::string SoundFor(std::string_view tradingEvent) const { return Sounds.For(tradingEvent); }

    double NumbersMinZoomOfSide(SidePane pane) const;
    const std::string& QuickTimeframesOfSide(SidePane pane) const;
    Preferences WithNumbersMinZoomOfSide(SidePane pane, double value) const;
    Preferences WithQuickTimeframesOfSide(SidePane pane, std::string text) const;

    // 0.5 for a value that is not finite, else the value within 0.26..3.
    static double ClampedNumbersZoom(double value) noexcept;

    // A copy with every range enforced: integers clamped (an alarm distance of 0 or less becomes
    // 1), zooms through ClampedNumbersZoom, the four addresses trimmed, the update channel
    // normalised, and a sound for every trading event.
    Preferences Normalized() const;

    bool operator==(const Preferences&) const = default;
};

}  // namespace vc::core::settings
