// A chart's strategy rows, catalogue and settings dialogs over a strategies file in a temporary
// folder, offscreen.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "App/AutoStrategies/ChartStrategies.h"
#include "App/AutoStrategies/StrategyCatalogDialog.h"
#include "App/AutoStrategies/StrongObSettingsDialog.h"
#include "App/Replay/NumberField.h"
#include "App/Trading/UiExecutor.h"
#include "Core/Brokers/ExecutionReport.h"
#include "Support/FileText.h"
#include "Support/Saved.h"
#include "Support/Pictures.h"
#include "Support/RunUntil.h"
#include "Support/TempFolder.h"
#include "Support/ThemedApplication.h"

namespace chart_strategies_test {

namespace fs = std::filesystem;
using vc::app::autostrategies::ChartStrategies;
using vc::app::autostrategies::StrategyCatalogDialog;
using vc::app::autostrategies::StrongObSettingsDialog;
using vc::core::autostrategies::AutoStrategySettings;
using vc::core::brokers::ExecutionReport;
using vc::core::brokers::Side;
using vc::core::strategies::ChartStrategyList;
using vc::core::strategies::IStrategyTimer;

// Timers that never tick: the test evaluates by hand.
class StillTimer final : public IStrategyTimer {
public:
    void Start() override {}
    void Stop() override {}
    void SetInterval(std::chrono::milliseconds) override {}
};

// Runs the event loop until a T below owner is visible and returns it, or null if none shows up in
// time. findChildren also reports hidden dialogs, so one that has been closed but not yet deleted
// is passed over. With several visible, the last one listed wins.
template <class T>
T* OpenDialog(QWidget& owner) {
    T* found = nullptr;
    vc::test::RunUntil([&] {
        for (T* d : owner.findChildren<T*>())
            if (d->isVisible()) found = d;
        return found != nullptr;
    });
    return found;
}

// One strategy row as read from its widgets. Status is the label's "fullText" property rather than
// its text(), and Colour is the whole style sheet, so tests search it for a colour instead of
// comparing it.
struct RowShown {
    std::string Summary, Status, Colour, Tooltip;
    bool Play, Stop;
};

// Each test keeps the ChartStrategies from Make in a local, so it is destroyed before the
// fixture's widgets, funds and logs, which its callbacks reach through this.
class ChartStrategiesTest : public ::testing::Test {
protected:
    ChartStrategiesTest() {
        owner.resize(700, 300);
        hostLayout = new QVBoxLayout(&host);
        hostLayout->setContentsMargins(8, 8, 8, 8);
    }
    // Builds the object under test over the fixture's file and host layout. A second call after
    // the first object is gone acts as a restart on the same file. With withOwner false only the
    // Owner callback yields null; the executor still runs on the owner widget.
    std::unique_ptr<ChartStrategies> Make(bool withOwner = true) {
        ChartStrategies::Inputs in;
        in.StorePath = file;
        in.Host = hostLayout;
        // No chart is ever offered, so strategies here can be played and ticked but have no chart
        // to work on.
        in.Chart = [] { return std::optional<vc::core::strategies::StrategyChart>(); };
        // Reads the member at each call, so a test sets funds by plain assignment; left alone,
        // they are unknown rather than zero.
        in.Funds = [this] { return funds; };
        in.Log = [this](const std::string& line) { logs.push_back(line); };
        in.Owner = [this, withOwner]() -> QWidget* { return withOwner ? &owner : nullptr; };
        in.Ui = vc::app::trading::UiExecutor(&owner);
        in.Timer = [](std::function<void()>) -> std::unique_ptr<IStrategyTimer> { return std::make_unique<StillTimer>(); };
        return std::make_unique<ChartStrategies>(std::move(in));
    }
    // Reads the rows in layout order. Rebuilds are posted, so pending events run first; otherwise
    // the rows from before the last change would be read. Other layout items, such as the header,
    // are skipped by object name.
    std::vector<RowShown> Rows() {
        QCoreApplication::processEvents();  // posted rebuilds
        std::vector<RowShown> rows;
        for (int i = 0; i < hostLayout->count(); ++i) {
            QWidget* row = hostLayout->itemAt(i)->widget();
            if (!row || row->objectName() != QStringLiteral("strategyRow")) continue;
            const auto* status = row->findChild<QLabel*>(QStringLiteral("strategyStatus"));
            rows.push_back({row->findChild<QLabel*>(QStringLiteral("strategySummary"))->text().toStdString(),
                            status->property("fullText").toString().toStdString(),
                            status->styleSheet().toStdString(), status->toolTip().toStdString(),
                            row->findChild<QPushButton*>(QStringLiteral("strategyPlay"))->isEnabled(),
                            row->findChild<QPushButton*>(QStringLiteral("strategyStop"))->isEnabled()});
        }
        return rows;
    }
    // Finds a button by its object name in the row-th strategy row, counted from 0, or null if
    // there are fewer rows. The pointer is meant for immediate use, since a later rebuild may
    // replace the row.
    QPushButton* Button(int row, const char* name) {
        QCoreApplication::processEvents();
        int seen = -1;
        for (int i = 0; i < hostLayout->count(); ++i) {
            QWidget* w = hostLayout->itemAt(i)->widget();
            // The name is tested before seen is increased, so the header does not count: with the
            // header at layout index 0 and rows at 1 and 2, seen goes from -1 to 0 at index 1, and
            // row 1 is found at index 2.
            if (w && w->objectName() == QStringLiteral("strategyRow") && ++seen == row)
                return w->findChild<QPushButton*>(QString::fromLatin1(name));
        }
        return nullptr;
    }
    // Adds a strategy of that kind through the catalogue and the settings dialog.
    void AddThroughCatalogue(ChartStrategies& strategies, int kind, int contracts) {
        strategies.OpenCatalogAsync();
        StrategyCatalogDialog* catalogue = OpenDialog<StrategyCatalogDialog>(owner);
        // A failed ASSERT leaves only this helper and the calling test goes on, so callers check
        // the rows or the file afterwards.
        ASSERT_TRUE(catalogue);
        // kind is the card's position in the catalogue: 0 is "strongob", 1 is "rangos". Both lead
        // to the same settings dialog class.
        catalogue->AddButtons().at(static_cast<std::size_t>(kind))->click();
        StrongObSettingsDialog* settings = OpenDialog<StrongObSettingsDialog>(owner);
        ASSERT_TRUE(settings);
        settings->Contracts()->SetValue(contracts);
        settings->AcceptButton()->click();
    }

    vc::test::TempFolder folder;
    // Initialised from folder, so it must stay declared after it.
    fs::path file = folder.Path() / ChartStrategyList::FileNameFor("main");
    QWidget owner;
    QWidget host;
    // Owned by host, its parent widget; never deleted here.
    QVBoxLayout* hostLayout;
    std::optional<double> funds;
    std::vector<std::string> logs;
};

TEST(StrategyCatalogDialogTest, EachCardAddsItsKind) {
    vc::test::ThemedApplication theme;
    QWidget owner;
    const struct {
        int Press;  // -1: "Cerrar"
        std::optional<std::string> Key;
    } cases[] = {{0, "strongob"}, {1, "rangos"}, {-1, std::nullopt}};
    for (const auto& k : cases) {
        // The outer optional tells whether the callback ran, the inner one what it answered.
        // Closing gives an engaged outer holding an empty inner, which differs from no answer at
        // all.
        std::optional<std::optional<std::string>> answer;
        StrategyCatalogDialog* dialog =
            StrategyCatalogDialog::ShowAsync(&owner, [&](std::optional<std::string> key) { answer = key; });
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Estrategias"));
        ASSERT_EQ(dialog->AddButtons().size(), 2u);
        if (k.Press == 0) vc::test::KeepPicture(dialog->grab().toImage(), "strategy_catalogue.png");
        if (k.Press < 0) dialog->CloseButton()->click();
        else dialog->AddButtons()[static_cast<std::size_t>(k.Press)]->click();
        // No events are run between the click and this check, so the callback has to be called
        // within the click itself.
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, k.Key);
    }
}

TEST_F(ChartStrategiesTest, AddingThroughTheCatalogueWritesTheFileAndShowsAStoppedRow) {
    auto strategies = Make();
    EXPECT_EQ(hostLayout->count(), 0) << "no strategies: not even the header";
    AddThroughCatalogue(*strategies, 1, 3);
    // fs::exists looks at the disk directly, so saves still under way have to finish first.
    vc::test::AllSaved();
    ASSERT_TRUE(fs::exists(file));
    EXPECT_NE(vc::test::ReadSaved(file).find("\"rangos\""), std::string::npos);
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Summary, "Rangos y rupturas · 3 ct");
    EXPECT_EQ(rows[0].Status, "Parada");
    EXPECT_TRUE(rows[0].Play);
    EXPECT_FALSE(rows[0].Stop);
    EXPECT_EQ(hostLayout->itemAt(0)->widget()->objectName(), QStringLiteral("strategiesHeader"));

    // A closed catalogue or a cancelled settings dialog adds and writes nothing.
    const std::string before = vc::test::ReadSaved(file);
    strategies->OpenCatalogAsync();
    OpenDialog<StrategyCatalogDialog>(owner)->CloseButton()->click();
    strategies->OpenCatalogAsync();
    OpenDialog<StrategyCatalogDialog>(owner)->AddButtons()[0]->click();
    OpenDialog<StrongObSettingsDialog>(owner)->CancelButton()->click();
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_EQ(vc::test::ReadSaved(file), before);

    // After a restart the strategy is listed again, stopped.
    strategies.reset();
    auto again = Make();
    // One row, not two or none: the old object's row has left the shared layout and the new one
    // was read from the file.
    EXPECT_EQ(Rows().size(), 1u);
}

// A second strategy of a kind the chart already runs is refused with the reason: the two would
// count each other's fills and losses. Another kind is still added.
TEST_F(ChartStrategiesTest, ASecondStrategyOfTheSameKindIsRefused) {
    auto strategies = Make();
    AddThroughCatalogue(*strategies, 0, 1);
    ASSERT_EQ(Rows().size(), 1u);
    const std::string before = vc::test::ReadSaved(file);
    strategies->OpenCatalogAsync();
    OpenDialog<StrategyCatalogDialog>(owner)->AddButtons()[0]->click();
    // Gives a dialog the chance to open before its absence is checked. OpenDialog would not do
    // here, as it waits for one to appear.
    QCoreApplication::processEvents();
    for (StrongObSettingsDialog* d : owner.findChildren<StrongObSettingsDialog*>()) EXPECT_FALSE(d->isVisible());
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.back(),
              "Ya hay una estrategia Strong OB en este gráfico: dos del mismo tipo se contarían la una a la otra las "
              "ejecuciones y las pérdidas. Ajusta o quita la que hay.");
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_EQ(vc::test::ReadSaved(file), before);

    AddThroughCatalogue(*strategies, 1, 1);
    EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(ChartStrategiesTest, RowsShowRunningStoppedWaitingAndLosingDay) {
    vc::test::ThemedApplication theme;
    funds = 4500;
    auto strategies = Make();
    // Adding straight to the list skips the catalogue and its refusal of a second strategy of one
    // kind, so the chart can hold two of each here.
    ChartStrategyList& list = strategies->List();
    AutoStrategySettings strongOb;
    AutoStrategySettings ranges;
    ranges.Strategy = "rangos";
    list.Add(strongOb);
    list.Add(ranges);
    list.Add(strongOb);
    list.Add(ranges);
    // The four managers each take one state: 0 is never played, 1 only played, 2 played and given
    // a losing round trip, 3 played and evaluated once.
    const auto& m = list.Managers();
    m[1]->Play();
    m[2]->Play();
    const auto now = std::chrono::system_clock::now();
    // Bought at 5000 and sold at 4999.252, one contract loses 0.748 points; at 50 $ a point that
    // is −37.4 $, which the row shows as −37 $.
    m[2]->OnExecution(ExecutionReport{Side::Buy, 1, 5000, now, "S-1", std::string("strongob")});
    m[2]->OnExecution(ExecutionReport{Side::Sell, 1, 4999.252, now, "S-2", std::string("strongob")});
    m[3]->Play();
    bool ticked = false;
    // The timers stand still, so this is the only evaluation any manager gets. The handler sets
    // ticked even if the coroutine ended with an exception; the row's status is what shows the
    // outcome.
    boost::asio::co_spawn(vc::app::trading::UiExecutor(&owner), m[3]->TickAsync(), [&](std::exception_ptr) { ticked = true; });
    ASSERT_TRUE(vc::test::RunUntil([&] { return ticked; }));

    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 4u);
    const struct {
        const char* Status;
        const char* Colour;
        bool Play, Stop;
    } expected[] = {
        {"Parada", "rgb(128, 128, 128)", true, false},
        {"En marcha · 0 pend. · hoy +0 $", "#808080", false, true},
        {"En marcha · 0 pend. · hoy −37 $", "#f85149", false, true},
        {"Este gráfico no tiene operativa · 0 pend. · hoy +0 $", "#d29922", false, true},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i].Status, expected[i].Status) << i;
        // Row 0 is searched for #808080, the hex form of the rgb(128, 128, 128) in its table
        // entry, since the style sheet carries the hex form.
        EXPECT_NE(rows[i].Colour.find(i == 0 ? "#808080" : expected[i].Colour), std::string::npos) << i << rows[i].Colour;
        EXPECT_EQ(rows[i].Play, expected[i].Play) << i;
        EXPECT_EQ(rows[i].Stop, expected[i].Stop) << i;
    }
    EXPECT_EQ(rows[2].Tooltip, "En marcha\nCaben 2 órdenes a la vez (disponible 4,500 $)");
    host.resize(640, host.sizeHint().height());
    host.setStyleSheet(QStringLiteral("background: #14171c;"));
    vc::test::KeepPicture(host.grab().toImage(), "strategy_rows.png");

    // Stop: the button is disabled at once, the strategy stops and the row follows.
    Button(2, "strategyStop")->click();
    // Stopping finishes after the click returns, so it is waited for; Play below takes effect
    // within its click and is checked at once.
    ASSERT_TRUE(vc::test::RunUntil([&] { return !m[2]->IsRunning(); }));
    EXPECT_EQ(logs.back(), "Estrategia Strong OB parada");
    EXPECT_EQ(Rows()[2].Status, "Parada");
    Button(0, "strategyPlay")->click();
    EXPECT_TRUE(m[0]->IsRunning());
}

TEST_F(ChartStrategiesTest, SettingsOfARunningStrategyAndRemoval) {
    auto strategies = Make();
    strategies->List().Add(AutoStrategySettings{});
    // Played before the dialog opens, so that accepting new settings is shown to leave the
    // strategy running.
    strategies->List().Managers()[0]->Play();
    Button(0, "strategySettings")->click();
    StrongObSettingsDialog* dialog = OpenDialog<StrongObSettingsDialog>(owner);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Ajustes · Strong OB"));
    dialog->Contracts()->SetValue(5);
    dialog->AcceptButton()->click();
    EXPECT_TRUE(strategies->List().Managers()[0]->IsRunning());
    EXPECT_EQ(strategies->List().Managers()[0]->CurrentSettings().Contracts, 5);
    EXPECT_NE(vc::test::ReadSaved(file).find("\"Contracts\": 5"), std::string::npos);
    EXPECT_EQ(Rows()[0].Summary, "Strong OB · 1R · 5 ct");

    Button(0, "strategyRemove")->click();
    // Removal also finishes later, and asks nothing first: no dialog is answered here.
    ASSERT_TRUE(vc::test::RunUntil([&] { return strategies->List().Managers().empty(); }));
    EXPECT_EQ(logs.back(), "Estrategia Strong OB quitada del gráfico");
    // Removing the last strategy leaves an empty JSON array in the file rather than deleting it.
    EXPECT_EQ(vc::test::ReadSaved(file), "[]");
    QCoreApplication::processEvents();
    // The header goes together with the last row, so the layout ends up empty, as on a chart that
    // never had a strategy.
    EXPECT_TRUE(vc::test::RunUntil([&] { return hostLayout->count() == 0; }));
}

TEST_F(ChartStrategiesTest, WithoutAnOwnerWindowNothingOpens) {
    // The strategy is added through the list, since the catalogue cannot open without an owner.
    // Its row still has a settings button, and pressing it must open nothing and leave the
    // strategy in place.
    auto strategies = Make(false);
    strategies->List().Add(AutoStrategySettings{});
    strategies->OpenCatalogAsync();
    Button(0, "strategySettings")->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(owner.findChildren<QDialog*>().isEmpty());
    EXPECT_EQ(strategies->List().Managers().size(), 1u);
}

}  // namespace chart_strategies_test
