/*
 * Lists the stored preferences in one field table, with their file keys and numeric ranges, and
 * answers questions that depend on several of them, such as whether a notification goes out.
 * Preferences are handled as values: the With methods and Normalized return changed copies and
 * leave the object alone. The With methods store what they are given, so limits take effect only
 * when Normalized is called.
 */
#include "Core/Settings/Preferences.h"

#include <cmath>

#include "Core/Common/Text.h"
#include "Core/Updates/UpdateChannels.h"

namespace vc::core::settings {

using common::FieldInfo;
using common::FieldTable;
using T = FieldTable<Preferences>;

namespace {
// Sets just the two limits and leaves the rest of the field's description at its defaults.
FieldInfo Range(double minimum, double maximum) {
    FieldInfo info;
    info.Minimum = minimum;
    info.Maximum = maximum;
    return info;
}
}  // namespace

const FieldTable<Preferences>& Preferences::Fields() {
    // Built on the first call and shared afterwards. A key is spelled out because it need not
    // follow the member's name: ShowCandlePointOfControl is "candle_poc". Renaming a key would cut
    // off values saved under the old one. Ranges include both ends, so a default stop may be 0
    // ticks, while the alarm distance starts at 1.
    static const T table(common::AbsentKeys::Default, {
        T::Member<&Preferences::AlarmDistanceTicks>("alarm_distance_ticks", Range(1, 50)),
        T::Member<&Preferences::CrossTrading>("cross_trading"),
        T::Member<&Preferences::DefaultStopTicks>("default_stop_ticks", Range(0, 2000)),
        T::Member<&Preferences::DefaultTargetTicks>("default_target_ticks", Range(0, 2000)),
        T::Member<&Preferences::BreakEvenOffsetTicks>("break_even_offset_ticks", Range(0, 100)),
        T::Member<&Preferences::ShowContractNumbers>("show_contract_numbers"),
        T::Member<&Preferences::ShowCandlePointOfControl>("candle_poc"),
        T::Member<&Preferences::AutoZoomCandles>("auto_zoom_candles", Range(0, 5000)),
        T::Member<&Preferences::ArmOrdersByDefault>("arm_orders_by_default"),
        T::Member<&Preferences::BracketEnabled>("bracket_enabled"),
        T::Member<&Preferences::NtfyTopic>("ntfy_topic"),
        T::Member<&Preferences::NtfyServer>("ntfy_server"),
        T::Member<&Preferences::TickServer>("tick_server"),
        T::Member<&Preferences::MacroCalendarServer>("macro_calendar_server"),
        T::Member<&Preferences::NtfyOrders>("ntfy_orders"),
        T::Member<&Preferences::NtfySimulatedOrders>("ntfy_simulated_orders"),
        T::Member<&Preferences::NtfyLineAlarms>("ntfy_line_alarms"),
        T::Member<&Preferences::NtfyRectangleAlarms>("ntfy_rectangle_alarms"),
        T::Member<&Preferences::NtfyIndicatorAlerts>("ntfy_indicator_alerts"),
        T::Member<&Preferences::MacroCalendarHighImpactOnly>("macro_calendar_high_impact_only"),
        T::Member<&Preferences::MacroCalendarShowPast>("macro_calendar_show_past"),
        T::Member<&Preferences::MacroCalendarUnitedStatesOnly>("macro_calendar_us_only"),
        T::Member<&Preferences::UpdateChannel>("update_channel"),
        T::Member<&Preferences::LowerTimeframeWindow>("lower_timeframe_window"),
        T::Member<&Preferences::LowerTimeframeWidth>("lower_timeframe_width", Range(200, 900)),
        T::Member<&Preferences::LowerTimeframeHeight>("lower_timeframe_height", Range(120, 600)),
        T::Member<&Preferences::QuickTimeframes>("quick_timeframes"),
        T::Member<&Preferences::QuickTimeframesTopPane>("quick_timeframes_pane_top"),
        T::Member<&Preferences::QuickTimeframesBottomPane>("quick_timeframes_pane_bottom"),
        T::Member<&Preferences::NumbersMinZoom>("numbers_min_zoom", Range(MinNumbersZoom, MaxNumbersZoom)),
        T::Member<&Preferences::NumbersMinZoomTopPane>("numbers_min_zoom_pane_top", Range(MinNumbersZoom, MaxNumbersZoom)),
        T::Member<&Preferences::NumbersMinZoomBottomPane>("numbers_min_zoom_pane_bottom",
                                                          Range(MinNumbersZoom, MaxNumbersZoom)),
        T::Member<&Preferences::LatencyWarningMs>("latency_warning_ms", Range(50, 60000)),
        T::Member<&Preferences::RepaintIntervalMs>("repaint_interval_ms", Range(16, 2000)),
    });
    return table;
}

bool Preferences::SendsToNtfy(alerts::NtfyCategory category) const {
    // A blank topic silences all categories, whatever their own switches say.
    if (common::Text::IsBlank(NtfyTopic)) return false;
    switch (category) {
        case alerts::NtfyCategory::Orders: return NtfyOrders;
        case alerts::NtfyCategory::LineAlarms: return NtfyLineAlarms;
        case alerts::NtfyCategory::RectangleAlarms: return NtfyRectangleAlarms;
        case alerts::NtfyCategory::IndicatorAlerts: return NtfyIndicatorAlerts;
    }
    // A category value outside the cases above sends nothing.
    return false;
}

bool Preferences::SendsOrderToNtfy(bool simulated) const {
    // A real order needs the topic and NtfyOrders; a simulated one needs NtfySimulatedOrders as
    // well. With NtfyOrders off, the simulated switch alone sends nothing.
    return SendsToNtfy(alerts::NtfyCategory::Orders) && (!simulated || NtfySimulatedOrders);
}

// Any pane other than Top is taken as the bottom one, here and in the other methods that take a
// side.
double Preferences::NumbersMinZoomOfSide(SidePane pane) const {
    return pane == SidePane::Top ? NumbersMinZoomTopPane : NumbersMinZoomBottomPane;
}

const std::string& Preferences::QuickTimeframesOfSide(SidePane pane) const {
    return pane == SidePane::Top ? QuickTimeframesTopPane : QuickTimeframesBottomPane;
}

// The value goes in unclamped, even when it lies outside the zoom range; ClampedNumbersZoom or
// Normalized brings it within.
Preferences Preferences::WithNumbersMinZoomOfSide(SidePane pane, double value) const {
    Preferences p = *this;
    (pane == SidePane::Top ? p.NumbersMinZoomTopPane : p.NumbersMinZoomBottomPane) = value;
    return p;
}

// The text is taken by value and moved into the copy, so a caller that passes a temporary pays for
// no second string copy. It is neither trimmed nor checked.
Preferences Preferences::WithQuickTimeframesOfSide(SidePane pane, std::string text) const {
    Preferences p = *this;
    (pane == SidePane::Top ? p.QuickTimeframesTopPane : p.QuickTimeframesBottomPane) = std::move(text);
    return p;
}

double Preferences::ClampedNumbersZoom(double value) noexcept {
    // This test has to come first: NaN fails both comparisons below and would be returned as it
    // is. Infinity also gets the default here, not the maximum.
    if (!std::isfinite(value)) return DefaultNumbersZoom;
    if (value < MinNumbersZoom) return MinNumbersZoom;
    if (value > MaxNumbersZoom) return MaxNumbersZoom;
    return value;
}

// Clamping comes first and yields the copy that the later steps edit. An alarm distance of 80
// ticks, for example, comes back as 50, and a repaint interval of 5 ms as 16.
Preferences Preferences::Normalized() const {
    // The table's ranges clamp the integers and the zooms (a zoom that is not finite takes its
    // default, 0.5, as ClampedNumbersZoom does).
    Preferences p = Fields().Clamped(*this);
    // Spaces around a topic or server text would otherwise become part of it. A topic of spaces
    // only turns empty, which SendsToNtfy treats the same way.
    p.NtfyTopic = std::string(common::Text::Trim(p.NtfyTopic));
    p.NtfyServer = std::string(common::Text::Trim(p.NtfyServer));
    p.TickServer = std::string(common::Text::Trim(p.TickServer));
    p.MacroCalendarServer = std::string(common::Text::Trim(p.MacroCalendarServer));
    // The channel is free text to the field table, so its accepted forms are left to
    // UpdateChannels.
    p.UpdateChannel = updates::UpdateChannels::Normalize(p.UpdateChannel);
    // Sounds has no entry in the field table, so clamping does not cover it and it is completed
    // separately.
    p.Sounds = p.Sounds.Completed();
    return p;
}

}  // namespace vc::core::settings
