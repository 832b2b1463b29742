// A chart's list of automatic strategies over its strategies file in a temporary folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "Core/Strategies/ChartStrategyList.h"
#include "Core/Strategies/StrategyCatalog.h"
#include "Support/FileText.h"
#include "Support/Saved.h"
#include "Support/TempFolder.h"

namespace vc::test::chart_strategy_list_test {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using core::autostrategies::AutoStrategySettings;
using core::brokers::ExecutionReport;
using core::brokers::Side;
using core::strategies::ChartStrategyList;
using core::strategies::StrategyChart;

// Holds what the list asks for through its callbacks. The callbacks capture the fixture and read
// its members when called, so a test can change funds or chartHasOb after Make and the same list
// sees it.
class ChartStrategyListTest : public ::testing::Test {
protected:
    asio::io_context io;
    TempFolder folder;
    // Declared after folder, because members are initialised in order and this one needs the
    // folder's path.
    fs::path file = folder.Path() / ChartStrategyList::FileNameFor("main");
    std::vector<std::string> logs;
    std::optional<double> funds;
    int rebuilds = 0;
    bool chartHasOb = false;

    // Each call builds a new list over the same file, which is how the tests imitate closing and
    // reopening a chart.
    std::unique_ptr<ChartStrategyList> Make() {
        core::strategies::StrongObStrategyManager::Services services;
        services.Ui = io.get_executor();
        return std::make_unique<ChartStrategyList>(
            file,
            [this]() -> std::optional<StrategyChart> {
                // The chart gets a label and a way to apply detection settings, but nothing to
                // trade with; the waiting status further down relies on this.
                StrategyChart chart;
                chart.Label = "MES";
                chart.ApplyStrongOb = [this](const core::indicators::StrongObSettings&) { return chartHasOb; };
                return chart;
            },
            [this] { return funds; }, [this](const std::string& line) { logs.push_back(line); }, nullptr, nullptr,
            services, [this] { ++rebuilds; });
    }
    void Run(asio::awaitable<void> work) {
        asio::co_spawn(io, std::move(work), asio::detached);
        // A context that has run out of work stays stopped, and run would then return at once.
        // Restarting it lets Run be called several times in a test.
        io.restart();
        io.run();
    }
    static AutoStrategySettings Kind(const char* key, int contracts = 1) {
        AutoStrategySettings s;
        s.Strategy = key;
        s.Contracts = contracts;
        return s;
    }
};

TEST_F(ChartStrategyListTest, FileFollowsAddAcceptAndRemoveAndRestartsStopped) {
    auto list = Make();
    EXPECT_TRUE(list->Managers().empty());
    // Making a list writes nothing; the file appears once a strategy is added.
    EXPECT_FALSE(fs::exists(file));
    list->Add(Kind("strongob"));
    list->Add(Kind("rangos", 3));
    EXPECT_NE(vc::test::ReadSaved(file).find("\"rangos\""), std::string::npos);
    list->Managers()[0]->Play();
    list->Managers()[0]->Update(Kind("strongob", 4));
    EXPECT_TRUE(list->Managers()[0]->IsRunning()) << "a running strategy keeps running with new settings";
    // A second list reads the file while the first is still in use, so 4 shows that Update saved
    // the new settings at once.
    EXPECT_EQ(Make()->Managers()[0]->CurrentSettings().Contracts, 4);

    // The manager is named by its address, and may be gone once this returns; the test goes on
    // with the list's own entries.
    Run(list->RemoveAsync(list->Managers()[0].get()));
    EXPECT_EQ(logs.back(), "Estrategia Strong OB quitada del gráfico");
    ASSERT_EQ(list->Managers().size(), 1u);
    // Gives any work still queued on the context a turn before the rebuild callback's count is
    // checked.
    io.restart();
    io.run();
    EXPECT_GT(rebuilds, 0);

    const auto again = Make();
    ASSERT_EQ(again->Managers().size(), 1u);
    // Three contracts identify the survivor as the "rangos" entry, so the removal took the right
    // one out of the file too.
    EXPECT_EQ(again->Managers()[0]->CurrentSettings().Contracts, 3);
    EXPECT_FALSE(again->Managers()[0]->IsRunning());
    EXPECT_EQ(again->RowOf(*again->Managers()[0]).StatusText, "Parada");
}

TEST_F(ChartStrategyListTest, RowShowsTheDayInDollarsAndWaitsInAmber) {
    auto list = Make();
    auto& manager = list->Add(Kind("strongob"));
    // A row is a copy of the state at the time of the call, so it has to be asked for again after
    // each change.
    auto row = list->RowOf(manager);
    EXPECT_EQ(row.DotColor, "#7d8590");
    EXPECT_TRUE(row.PlayEnabled);
    EXPECT_FALSE(row.StopEnabled);
    EXPECT_EQ(row.Summary, "Strong OB · 1R · 1 ct");
    // With no figure for the available funds, only the cap of 6 orders counts. Once funds is 4500,
    // below, the money is the tighter limit and 2 fit.
    EXPECT_EQ(row.Tooltip, "Parada\nCaben 6 órdenes a la vez (sin dato de disponible: solo manda el tope)");

    manager.Play();
    const auto now = std::chrono::system_clock::now();
    manager.OnExecution(ExecutionReport{Side::Buy, 1, 5000, now, "S-1", std::string("strongob")});
    // The sale closes the one contract bought, 0.748 points lower, so the day's result is a loss
    // and the row turns red while the dot stays green.
    manager.OnExecution(ExecutionReport{Side::Sell, 1, 4999.252, now, "S-2", std::string("strongob")});
    row = list->RowOf(manager);
    EXPECT_EQ(row.DotColor, "#3fb950");
    EXPECT_EQ(row.StatusText, "En marcha · 0 pend. · hoy −37 $");
    EXPECT_EQ(row.StatusColor, "#f85149");
    funds = 4500;
    EXPECT_EQ(list->RowOf(manager).Tooltip, "En marcha\nCaben 2 órdenes a la vez (disponible 4,500 $)");

    // A chart without trading: the status waits, in amber.
    Run(manager.TickAsync());
    row = list->RowOf(manager);
    // The reason for waiting takes the place of "En marcha", while the pending count and the day's
    // result remain. Amber also takes precedence over the red of the loss.
    EXPECT_EQ(row.StatusText, "Este gráfico no tiene operativa · 0 pend. · hoy −37 $");
    EXPECT_EQ(row.StatusColor, "#d29922");
}

TEST_F(ChartStrategyListTest, ReplayRewindStopsEveryStrategyInOrder) {
    auto list = Make();
    list->Add(Kind("strongob"));
    list->Add(Kind("rangos"));
    // Never started, so the replay has nothing to stop here and only two lines are expected in the
    // log.
    list->Add(Kind("strongob"));
    list->Managers()[0]->Play();
    list->Managers()[1]->Play();
    // Drops whatever was logged while adding and starting, so that the comparison below sees the
    // reset alone.
    logs.clear();
    Run(list->ResetForReplayAsync());
    EXPECT_EQ(logs, (std::vector<std::string>{"Estrategia Strong OB parada: el replay vuelve al inicio",
                                              "Estrategia Rangos y rupturas parada: el replay vuelve al inicio"}));
    for (const auto& m : list->Managers()) EXPECT_FALSE(m->IsRunning());
}

TEST_F(ChartStrategyListTest, DamagedFileIsKeptAsideAndTheUserTold) {
    // JSON cut off in the middle of an object, as an interrupted write could leave it.
    WriteAll(file, "[{\"Strategy\": ");
    auto list = Make();
    EXPECT_TRUE(list->Managers().empty());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0], list->Warning());
    // The search goes by a part of the name, since the rest of the name of the file kept aside is
    // not fixed here.
    bool keptAside = false;
    for (const auto& entry : fs::directory_iterator(folder.Path()))
        keptAside = keptAside || entry.path().filename().string().find(".corrupt-") != std::string::npos;
    EXPECT_TRUE(keptAside);
}

TEST_F(ChartStrategyListTest, FileNamesAndDetectionParameters) {
    EXPECT_EQ(ChartStrategyList::FileNameFor("main"), "strategies_main.json");
    // Slashes and spaces become underscores while dots stay. Without separators the dots cannot
    // lead out of the folder.
    EXPECT_EQ(ChartStrategyList::FileNameFor("window_../../x_pane 2"), "strategies_window_.._.._x_pane_2.json");
    // An empty parent path means that the result is a bare file name, whatever the identifier
    // contained.
    EXPECT_EQ(fs::path(ChartStrategyList::FileNameFor("../../etc/passwd")).parent_path(), fs::path());
    auto list = Make();
    EXPECT_EQ(list->ApplyOb({}), std::string(ChartStrategyList::NoStrongObIndicator));
    chartHasOb = true;
    // No value means success; a text is the reason to show the user.
    EXPECT_EQ(list->ApplyOb({}), std::nullopt);
    ASSERT_EQ(core::strategies::StrategyCatalog::Entries().size(), 2u);
    EXPECT_EQ(core::strategies::StrategyCatalog::Entries()[1].Name, "Rangos y rupturas");
}

}  // namespace vc::test::chart_strategy_list_test
