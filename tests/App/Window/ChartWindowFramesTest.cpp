// What the charts of a window show while the user works: every pane keeps its last picture until
// the next one is painted, whatever the user does meanwhile.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>

#include "App/AutoStrategies/StrategyCatalogDialog.h"
#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/IndicatorLegend.h"
#include "App/Chart/PanelSettingsButton.h"
#include "App/Chart/SidePane.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Settings/HotkeysDialog.h"
#include "App/Trading/TradingPanel.h"
#include "App/Window/ChartWindow.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Market/PriceMath.h"
#include "Support/MenuEntries.h"
#include "Support/Pictures.h"
#include "Support/Pixels.h"
#include "Support/RunUntil.h"
#include "Support/TempFolder.h"

namespace chart_window_frames_test {

using namespace std::chrono;
using vc::app::ChartWindow;
using vc::app::chart::FootprintChartControl;
using vc::test::RunUntil;

constexpr QRgb Up = 0xFF2EA67Au;
constexpr QRgb Down = 0xFFD6584Fu;

// Candle pixels (bullish or bearish bodies and wicks) in the price plot of a grab of the chart.
int CandlePixels(FootprintChartControl* chart, const QImage& grab) {
    const auto& layout = chart->LastLayout();
    const int right = layout ? static_cast<int>(layout->AxisLeft) : grab.width();
    const int bottom = layout ? static_cast<int>(layout->PlotHeight) : grab.height();
    return vc::test::CountNear(grab, Up, 0, 0, right, bottom) + vc::test::CountNear(grab, Down, 0, 0, right, bottom);
}

class ChartWindowFramesTest : public ::testing::Test {
protected:
    ChartWindowFramesTest() : connection_(std::nullopt, {hours(1), hours(1), seconds(2)}) {
        ChartWindow::Inputs inputs;
        inputs.DataFolder = folder_.Path();
        inputs.PreferencesFile = folder_.Path() / "preferences.json";
        inputs.Symbol = "ES";
        inputs.SimulationSeed = 5;
        inputs.Ibkr = &connection_;
        inputs.IsMain = true;
        window_ = new ChartWindow(std::move(inputs));
        window_->resize(1920, 1080);
        window_->show();
    }
    ~ChartWindowFramesTest() override {
        window_->CloseConfirmed();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Grabs every pane as the screen shows it now and notes each one without candles.
    void GrabAll(const std::string& after) {
        const auto charts = window_->AllCharts();
        for (std::size_t pane = 0; pane < charts.size(); ++pane) {
            const QImage grab = charts[pane]->grab().toImage();
            ++grabs_;
            if (CandlePixels(charts[pane], grab) < 40) {
                blank_.push_back("pane " + std::to_string(pane) + " after " + after);
                vc::test::KeepPicture(grab, ("blank_pane_" + std::to_string(blank_.size()) + ".png").c_str());
            }
        }
    }
    // Ticks keep arriving for a while; the panes are grabbed every few milliseconds meanwhile.
    void GrabWhileTicking(const std::string& after, milliseconds span = milliseconds(600)) {
        const auto until = steady_clock::now() + span;
        while (steady_clock::now() < until) {
            RunUntil([] { return false; }, milliseconds(15));
            GrabAll(after);
        }
    }
    QAction* MenuEntry(const QString& menu, const QString& entry) { return vc::test::MenuEntry(*window_, menu, entry); }
    template <class T>
    T* OpenDialog() {
        T* found = nullptr;
        RunUntil([&] { return (found = window_->findChild<T*>()) != nullptr && found->isVisible(); });
        return found;
    }

    vc::test::TempFolder folder_;
    vc::app::connections::IbkrConnection connection_;
    ChartWindow* window_ = nullptr;
    std::vector<std::string> blank_;
    int grabs_ = 0;
};

// The main chart and both side panes on simulated ticks, with the trading panel: idle, and after
// each thing a trader does that used to leave a pane with only its legend (the bracket box, the
// lower-timeframe inset, the hotkeys dialog, an indicator added, the cross-trading chip, the
// strategy catalogue, a limit order), every grab of every pane shows candles.
TEST_F(ChartWindowFramesTest, EveryPaneKeepsShowingCandlesWhileTheUserWorks) {
    const auto charts = window_->AllCharts();
    ASSERT_EQ(charts.size(), 3u);
    window_->ToggleTradingPanel();
    vc::app::trading::TradingPanel* panel = window_->MainTradingPanel();
    ASSERT_TRUE(panel && panel->isVisible());
    // Every pane on screen with its first picture of candles.
    ASSERT_TRUE(RunUntil([&] {
        for (FootprintChartControl* chart : charts)
            if (!chart->isVisible() || chart->FramesPainted() == 0 || CandlePixels(chart, chart->Frame()) < 40) return false;
        return true;
    }));
    const auto session = [&] { return panel->Model().Session(); };
    ASSERT_TRUE(RunUntil([&] { return session() && session()->Armed() && charts[0]->Engine()->Latest()->Bid; }));

    GrabWhileTicking("nothing");

    panel->BracketBox()->click();
    GrabAll("unticking \"Con SL y TP\"");
    GrabWhileTicking("unticking \"Con SL y TP\"");
    panel->BracketBox()->click();
    GrabAll("ticking \"Con SL y TP\"");

    QCheckBox* lower = window_->AllPanelSettings().front()->LowerTimeframeBox();
    lower->click();
    GrabAll("ticking the lower-timeframe box");
    GrabWhileTicking("ticking the lower-timeframe box");
    lower->click();
    GrabAll("unticking the lower-timeframe box");
    GrabWhileTicking("unticking the lower-timeframe box");

    MenuEntry(QStringLiteral("&Configuración"), QStringLiteral("Atajos de teclado…"))->trigger();
    auto* hotkeys = OpenDialog<vc::app::settings::HotkeysDialog>();
    ASSERT_NE(hotkeys, nullptr);
    hotkeys->CloseButton()->click();
    GrabAll("closing the hotkeys dialog");
    GrabWhileTicking("closing the hotkeys dialog");

    Q_EMIT window_->AllLegends().front()->AddRequested(QStringLiteral("rsi"));
    GrabAll("adding an indicator");
    GrabWhileTicking("adding an indicator");

    QPushButton* chip = window_->AllLegends().front()->CrossTradingButton();
    ASSERT_TRUE(chip->isVisible());
    chip->click();
    GrabAll("clicking the cross-trading chip");
    GrabWhileTicking("clicking the cross-trading chip");
    chip->click();
    GrabAll("clicking the cross-trading chip again");

    // The main chart's context menu: its strategy catalogue, and a limit order well under the market.
    const auto contextEntry = [&](double y, const QString& start) {
        const auto& layout = *charts[0]->LastLayout();
        QMenu* menu = charts[0]->BuildContextMenu(layout.AxisLeft / 2, y * layout.PlotHeight);
        menu->deleteLater();
        for (QAction* a : menu->actions())
            if (a->text().startsWith(start)) return a;
        return static_cast<QAction*>(nullptr);
    };
    QAction* strategies = contextEntry(0.5, QStringLiteral("Estrategias…"));
    ASSERT_NE(strategies, nullptr);
    strategies->trigger();
    auto* catalogue = OpenDialog<vc::app::autostrategies::StrategyCatalogDialog>();
    ASSERT_NE(catalogue, nullptr);
    catalogue->reject();
    GrabAll("closing the strategy catalogue");
    GrabWhileTicking("closing the strategy catalogue");

    // On the side of the plot away from the last price, so that it rests (a fill would show the
    // position's line instead).
    const auto& plot = *charts[0]->LastLayout();
    const auto snapshot = charts[0]->Engine()->Latest();
    const double last = plot.TicksToTop(vc::core::market::PriceMath::PriceToTicks(
        snapshot->Candles[snapshot->Candles.Count() - 1].Close(), plot.TickSize));
    QAction* limit = last < plot.PlotHeight / 2 ? contextEntry(0.95, QStringLiteral("Buy Limit en "))
                                                : contextEntry(0.05, QStringLiteral("Sell Limit en "));
    ASSERT_NE(limit, nullptr);
    limit->trigger();
    ASSERT_TRUE(RunUntil([&] { return !charts[0]->CurrentTradingLines().empty(); }));
    GrabAll("placing a limit order");
    GrabWhileTicking("placing a limit order");

    EXPECT_TRUE(blank_.empty()) << blank_.size() << " of " << grabs_ << " grabs without candles, the first: "
                                << (blank_.empty() ? std::string() : blank_.front());
    vc::test::KeepPicture(window_->grab().toImage(), "chart_window_frames.png");
}

}  // namespace chart_window_frames_test
