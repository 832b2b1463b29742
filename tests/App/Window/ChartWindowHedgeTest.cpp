// The main chart window's hedge: made only in the main window with a data folder, its files
// there, its messages as the window's notice and alert-log lines, ticked by the window's timer.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "App/AutoStrategies/HedgeTab.h"
#include "App/Panel/LeftPanel.h"
#include "App/Panel/PanelTabs.h"
#include "App/Window/ChartWindow.h"
#include "App/Connections/IbkrConnection.h"
#include "Core/Alerts/AlertLog.h"
#include "Core/Settings/WindowLayout.h"
#include "Core/Strategies/HedgeStrategyManager.h"
#include "Support/FileText.h"
#include "Support/RunUntil.h"
#include "Support/ScreenSize.h"
#include "Support/TempFolder.h"
#include "Support/ThemedApplication.h"

namespace chart_window_hedge_test {

using namespace std::chrono;
using vc::app::ChartWindow;
namespace fs = std::filesystem;

class ChartWindowHedgeTest : public ::testing::Test {
protected:
    ChartWindowHedgeTest() : connection_(std::nullopt, {hours(1), hours(1), seconds(2)}) {}

    std::unique_ptr<ChartWindow> Window(bool isMain, bool withFolder,
                                        std::optional<vc::core::settings::WindowLayout> layout = std::nullopt) {
        ChartWindow::Inputs inputs;
        inputs.Layout = std::move(layout);
        inputs.Symbol = "ES";
        inputs.SimulationSeed = 7;
        inputs.IsMain = isMain;
        if (withFolder) inputs.DataFolder = folder_.Path();
        inputs.Ibkr = &connection_;
        inputs.Alerts = &log_;
        return std::make_unique<ChartWindow>(inputs);
    }
    static void Close(std::unique_ptr<ChartWindow>& window) {
        window->CloseConfirmed();
        window.reset();
    }

    vc::test::TempFolder folder_;
    vc::app::connections::IbkrConnection connection_;
    vc::core::alerts::AlertLog log_;
};

TEST_F(ChartWindowHedgeTest, OnlyTheMainWindowWithADataFolderRunsTheHedge) {
    const struct {
        bool IsMain, WithFolder, Hedge;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const auto& c : cases) {
        auto window = Window(c.IsMain, c.WithFolder);
        EXPECT_EQ(window->HedgeManager() != nullptr, c.Hedge) << c.IsMain << c.WithFolder;
        if (window->HedgeManager()) EXPECT_NE(window->HedgeManager()->Route(), nullptr);
        Close(window);
    }
}

TEST_F(ChartWindowHedgeTest, ADamagedHedgeFileIsKeptAsideAndTheTimerKeepsTheHedgeCurrent) {
    vc::test::WriteAll(folder_.Path() / "hedge.json", "{\"Contracts\": ");
    auto window = Window(true, true);
    auto* hedge = window->HedgeManager();
    ASSERT_NE(hedge, nullptr);
    // The warning reached the user as a notice and a line of the alert log.
    const auto entries = log_.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Symbol, "ES");
    EXPECT_NE(entries[0].Message.find("hedge.json"), std::string::npos) << entries[0].Message;
    EXPECT_EQ(window->findChild<QLabel*>("notice")->text().toStdString(), entries[0].Message);
    bool kept = false;
    for (const auto& entry : fs::directory_iterator(folder_.Path()))
        kept = kept || entry.path().filename().string().rfind("hedge.json.corrupt-", 0) == 0;
    EXPECT_TRUE(kept);

    // The window's half-second timer recalculates over the chart's panels, whose simulated history
    // reaches the hedge's timeframes.
    ASSERT_TRUE(vc::test::RunUntil([&] { return hedge->LastPrice() > 0; }));
    EXPECT_FALSE(hedge->Problem()) << *hedge->Problem();

    window->ReportStrategy("Cobertura: prueba");
    EXPECT_EQ(window->findChild<QLabel*>("notice")->text(), QStringLiteral("Cobertura: prueba"));
    EXPECT_EQ(log_.Entries().front().Message, "Cobertura: prueba");
    Close(window);
}

// The main window filling a 1920 × 1080, 1280 × 800 or 1100 × 700 screen, its left panel at the
// default width or at the least one a saved layout may give it: the panel's "Estrategias" tab
// shows every control of the hedge whole, its buttons wrapping in the panel.
TEST_F(ChartWindowHedgeTest, TheHedgeTabShowsEveryControlWhole) {
    using vc::test::ScreenSize;
    const vc::test::ThemedApplication themed;  // the program's fonts and paddings
    const struct {
        QSize Screen;
        double PanelWidth;  // 0: the default
    } cases[] = {{{1920, 1080}, 0}, {{1280, 800}, 0}, {{1100, 700}, 0}, {{1100, 700}, ChartWindow::LeftPanelMinWidth}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Screen.width() + c.PanelWidth);
        const ScreenSize screen(c.Screen.width(), c.Screen.height());
        std::optional<vc::core::settings::WindowLayout> layout;
        if (c.PanelWidth > 0) {
            layout = vc::core::settings::WindowLayout::DefaultWindow();
            layout->Symbol = "ES";
            layout->LeftPanelWidth = c.PanelWidth;
        }
        auto window = Window(true, true, layout);
        window->showMaximized();
        ASSERT_NE(window->LeftPanel(), nullptr);
        vc::app::panel::PanelTabs* tabs = window->LeftPanel()->Tabs();
        for (int i = 0; i < tabs->Count(); ++i)
            if (tabs->HeaderText(i) == QStringLiteral("Estrategias")) tabs->SetCurrentIndex(i);
        auto* tab = window->LeftPanel()->findChild<vc::app::autostrategies::HedgeTab*>();
        ASSERT_NE(tab, nullptr);
        const std::vector<QWidget*> controls{tab->ContractsBox(), tab->PnlText(),     tab->PlayButton(), tab->ConfigureButton(),
                                             tab->RealSwitch(),   tab->CloseButton(), tab->StatsLine()};
        EXPECT_TRUE(vc::test::RunUntil([&] {
            return std::all_of(controls.begin(), controls.end(), [](QWidget* c) { return ScreenSize::Whole(c); });
        }, seconds(3)));
        for (QWidget* control : controls) {
            const auto* button = qobject_cast<QPushButton*>(control);
            const auto* text = qobject_cast<QLabel*>(control);
            EXPECT_TRUE(ScreenSize::Whole(control))
                << (button ? button->text().toStdString() : text ? text->text().toStdString() : "contratos");
        }
        Close(window);
    }
}

}  // namespace chart_window_hedge_test
