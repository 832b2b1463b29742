// The chart window's drawings: each chart keeps its drawings and volume-profile ranges in its own
// files, hints and save failures show as notices, and the main chart's line alarms are checked.
// The context menu's "Preferencias" opens the preferences here.

#include <chrono>
#include <string>

#include <fmt/format.h>

#include "App/Alerts/NtfyClient.h"
#include "App/Alerts/SoundPlayer.h"
#include "App/Chart/ChartPersistence.h"
#include "App/Chart/FootprintChartControl.h"
#include "App/Window/ChartWindow.h"
#include "Core/Alerts/AlertLog.h"
#include "Core/Chart/ChartSnapshot.h"
#include "Core/Common/Text.h"
#include "Core/Drawings/DrawingKinds.h"
#include "Core/Drawings/DrawingStore.h"
#include "Core/Drawings/LineAlarmWatch.h"
#include "Core/Market/PriceMath.h"
#include "Core/Sounds/SoundEvents.h"

namespace vc::app {

namespace {

// The file names of a chart: the main chart's, then those of the side panes.
std::pair<std::string, std::string> DrawingFileNames(int chart) {
    // Chart 1 gives drawings_pane_top.json and drawings_pane_top_profile_ranges.json; any index
    // other than 0 and 1 gives the bottom pane's names. Saved drawings are found by these names,
    // so changing one leaves the existing files unread.
    if (chart == 0) return {core::drawings::DrawingStore::FileName, "profile_ranges.json"};
    const std::string pane = chart == 1 ? "pane_top" : "pane_bottom";
    return {"drawings_" + pane + ".json", "drawings_" + pane + "_profile_ranges.json"};
}

// The labels are lower case past their first letter, which is ASCII.
std::string Lower(std::string_view label) { return core::common::Text::ToLowerAscii(label); }

}  // namespace

// Meant to run once, after the charts exist: a second run would connect the signals again and
// append a second set to persistence_.
void ChartWindow::BindDrawings() {
    lineAlarms_ = std::make_unique<core::drawings::LineAlarmWatch>();
    const std::vector<chart::FootprintChartControl*> charts = AllCharts();
    for (std::size_t i = 0; i < charts.size(); ++i) {
        chart::FootprintChartControl* chart = charts[i];
        connect(chart, &chart::FootprintChartControl::Hint, this, [this](const QString& text) { ShowNotice(text); });
        connect(chart, &chart::FootprintChartControl::PreferencesRequested, this, [this] { OpenPreferences(); });
        // Without a drawings folder both paths stay empty, and ChartPersistence is still created
        // so that the indexes keep matching.
        std::optional<std::filesystem::path> drawings;
        std::optional<std::filesystem::path> ranges;
        if (inputs_.DrawingsFolder) {
            const auto [drawingsName, rangesName] = DrawingFileNames(static_cast<int>(i));
            drawings = *inputs_.DrawingsFolder / drawingsName;
            ranges = *inputs_.DrawingsFolder / rangesName;
        }
        // Appended in the order of AllCharts(), which is what lets Persistence(i) return the entry
        // of chart i.
        persistence_.push_back(new chart::ChartPersistence(
            chart, instrument_.Symbol, drawings, ranges,
            [this](const std::string& message) { ShowNotice(QString::fromStdString(message)); }));
    }
}

// A negative index, one past the end, or a call before BindDrawings gives null, so callers must
// check the result.
chart::ChartPersistence* ChartWindow::Persistence(int chart) const {
    return chart >= 0 && chart < static_cast<int>(persistence_.size()) ? persistence_[static_cast<std::size_t>(chart)]
                                                                        : nullptr;
}

// Takes the last candle's close as the current price and compares it with the main chart's
// drawings only. Does nothing without candles or before BindDrawings has created the watch.
void ChartWindow::CheckLineAlarms(const core::chart::ChartSnapshot& snapshot) {
    const int count = snapshot.Candles.Count();
    if (count == 0 || !lineAlarms_) return;
    const double price = snapshot.Candles[count - 1].Close();
    // Wall-clock time in seconds since the epoch, with the fraction kept.
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Read once, so the check, the notice and the log entries all use the same distance.
    const int distance = preferences_.AlarmDistanceTicks;
    const core::drawings::DrawingList fired =
        lineAlarms_->Check(mainChart_->Drawings(), distance, price, now, instrument_.TickSize);
    if (fired.empty()) return;
    mainChart_->MarkAlarmsFired(fired);
    // One sound per check, however many drawings fired together.
    alerts::SoundPlayer::Play(preferences_.SoundFor(core::sounds::SoundEvents::LineAlarm));

    using core::drawings::DrawingKinds;
    // The decimals follow the tick size, so with two decimals a price of 5000.5 reads 5000.50.
    const std::string priceText =
        fmt::format("{:.{}f}", price, core::market::PriceMath::DecimalsOf(instrument_.TickSize));
    // The notice names only the first drawing that fired, while the alert log below gets an entry
    // for each one.
    const std::string message = "El precio (" + priceText + ") está a " + std::to_string(distance) + " ticks de " +
                                Lower(DrawingKinds::Label(fired.front()->Kind));
    ShowNotice(QString::fromStdString("Alarma: " + message));
    for (const auto& drawing : fired)
        inputs_.Alerts->Record(instrument_.Symbol, std::string(DrawingKinds::Label(drawing->Kind)) + " a " + priceText +
                                                       " (±" + std::to_string(distance) + " ticks)");
    // Sends at most one push per check, for the first drawing whose category is switched on. If a
    // rectangle and then a line fire with rectangle alarms off, the rectangle is skipped, the line
    // is sent and the loop ends.
    for (const auto& drawing : fired) {
        const auto category = drawing->Kind == core::drawings::DrawingKind::Rectangle
                                  ? core::alerts::NtfyCategory::RectangleAlarms
                                  : core::alerts::NtfyCategory::LineAlarms;
        if (!preferences_.SendsToNtfy(category)) continue;
        alerts::NtfyClient::Send(preferences_.NtfyTopic, preferences_.NtfyServer,
                                 "VeltranoCharts: alarma de " + Lower(DrawingKinds::Label(drawing->Kind)), message);
        break;
    }
}

}  // namespace vc::app
