/*
 * Converts history-plant bars to chart candles and maps timeframe codes to the bar type and period
 * to request. ToCandles filters the replies, passes each remaining one to ToCandle and sorts the
 * result, so callers need not deliver bars in time order.
 */
#include "Rithmic/RithmicBars.h"

#include <algorithm>
#include <array>
#include <utility>

#include "Core/Market/PriceMath.h"
#include "Rithmic/Rti/response_time_bar_replay.pb.h"

namespace vc::rithmic {

using core::market::FootprintCandle;
using core::market::PriceMath;

namespace {

constexpr int MinuteBar = 2;
constexpr int DailyBar = 3;
constexpr int WeeklyBar = 4;

// Hour frames are counted in minutes, so "H4" is 240 minute bars' worth; a code missing here gives
// none in KindOf.
constexpr std::array<std::pair<std::string_view, RithmicBars::BarKind>, 12> BarKinds = {{
    {"M1", {MinuteBar, 1}},   {"M2", {MinuteBar, 2}},    {"M3", {MinuteBar, 3}},    {"M5", {MinuteBar, 5}},
    {"M10", {MinuteBar, 10}}, {"M15", {MinuteBar, 15}},  {"M30", {MinuteBar, 30}},  {"H1", {MinuteBar, 60}},
    {"H4", {MinuteBar, 240}}, {"H8", {MinuteBar, 480}},  {"D1", {DailyBar, 1}},     {"W1", {WeeklyBar, 1}},
}};

// Goes through whole ticks and back, so that the result is a multiple of tickSize.
double Snap(double price, double tickSize) {
    return PriceMath::TicksToPrice(PriceMath::PriceToTicks(price, tickSize), tickSize);
}

}  // namespace

std::optional<RithmicBars::BarKind> RithmicBars::KindOf(std::string_view timeframeCode) {
    for (const auto& [code, kind] : BarKinds)
        if (code == timeframeCode) return kind;
    return std::nullopt;
}

FootprintCandle RithmicBars::ToCandle(const rti::ResponseTimeBarReplay& bar, const core::market::Timeframe& timeframe,
                                      double tickSize) {
    // A five-minute bar from 600 to 900 has marker 900. Second 899 still lies in the frame opened
    // at 600, while 900 would already belong to the next one.
    const double openTime = timeframe.OpenTime(static_cast<double>(bar.marker()) - 1.0);
    FootprintCandle candle(openTime, Snap(bar.open_price(), tickSize), Snap(bar.high_price(), tickSize),
                           Snap(bar.low_price(), tickSize), Snap(bar.close_price(), tickSize), tickSize);
    candle.SetBarVolume(static_cast<double>(bar.volume()));
    return candle;
}

std::vector<FootprintCandle> RithmicBars::ToCandles(const std::vector<const rti::ResponseTimeBarReplay*>& bars,
                                                    const core::market::Timeframe& timeframe, double tickSize) {
    std::vector<FootprintCandle> candles;
    candles.reserve(bars.size());
    // An absent protobuf field reads as 0, so a reply without these two would otherwise become a
    // false candle. The pointers are borrowed and must not be null.
    for (const rti::ResponseTimeBarReplay* bar : bars)
        if (bar->has_open_price() && bar->has_marker()) candles.push_back(ToCandle(*bar, timeframe, tickSize));
    std::stable_sort(candles.begin(), candles.end(),
                     [](const FootprintCandle& a, const FootprintCandle& b) { return a.OpenTime() < b.OpenTime(); });
    return candles;
}

}  // namespace vc::rithmic
