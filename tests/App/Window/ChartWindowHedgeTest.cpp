// The main chart window's hedge: made only in the main window with a data folder, its files
// there, its messages as the window's notice and alert-log lines, ticked by the window's timer.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <QLabel>

#include "App/Window/ChartWindow.h"
#include "App/Connections/IbkrConnection.h"
#include "Core/Alerts/AlertLog.h"
#include "Core/Strategies/HedgeStrategyManager.h"
#include "Support/FileText.h"
#include "Support/RunUntil.h"
#include "Support/TempFolder.h"

namespace chart_window_hedge_test {

using namespace std::chrono;
using vc::app::ChartWindow;
namespace fs = std::filesystem;

class ChartWindowHedgeTest : public ::testing::Test {
protected:
    ChartWindowHedgeTest() : connection_(std::nullopt, {hours(1), hours(1), seconds(2)}) {}

    std::unique_ptr<ChartWindow> Window(bool isMain, bool withFolder) {
        ChartWindow::Inputs inputs;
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

}  // namespace chart_window_hedge_test
