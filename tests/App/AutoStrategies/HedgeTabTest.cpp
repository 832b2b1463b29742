// The hedge tab and its settings dialog, offscreen, over a real hedge manager: chart snapshots of
// falling waves, the trading panel on the simulated account, its files in a temporary folder.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>
#include <QToolTip>

#include "App/AutoStrategies/HedgeConfigDialog.h"
#include "App/AutoStrategies/HedgeTab.h"
#include "App/Dialogs/ConfirmDialog.h"
#include "Core/Brokers/Money.h"
#include "Core/Common/AmountPrivacy.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Hedge/HedgeRealStateStore.h"
#include "Core/Hedge/HedgeSettingsStore.h"
#include "Core/Strategies/HedgeFixture.h"
#include "Core/Strategies/HedgeStrategyManager.h"
#include "Support/CapturedLog.h"
#include "Support/Pictures.h"
#include "Support/RunUntil.h"
#include "Support/ThemedApplication.h"

namespace vc::test::hedge_tab_test {

using app::ConfirmDialog;
using app::autostrategies::HedgeConfigDialog;
using app::autostrategies::HedgeTab;
using core::hedge::HedgeSettings;
using core::strategies::HedgeRoute;
using core::strategies::HedgeStrategyManager;

const QString Amber = QStringLiteral("#d29922");
const QString Gray = QColor(128, 128, 128).name();

QString ColourOf(const QLabel* label) {
    const QString sheet = label->styleSheet();
    const int at = sheet.indexOf(QStringLiteral("color: "));
    return at < 0 ? QString() : sheet.mid(at + 7, 7);
}

// A stored book of `open` contracts with one applied execution, where it says they are held.
core::hedge::HedgeRealState HedgeTabBook(std::int32_t open, std::optional<std::string> account,
                                         std::optional<std::string> contract) {
    core::hedge::HedgeRealState state{open, core::hedge::HedgeRealState::ExecutionList{"E1"}};
    state.Account = std::move(account);
    state.Contract = std::move(contract);
    return state;
}

HedgeSettings TabHedge() {
    HedgeSettings settings;
    settings.EntryTimeframe = "H1";
    settings.ExitTimeframe = "H1";
    settings.ContextFilter = false;
    settings.SwingLength = 10;
    return settings;
}

class HedgeTabTest : public ::testing::Test, public panel::PanelFixture {
protected:
    std::vector<core::market::FootprintCandle> waves = hedge_fixture::FallingWaveCandles(700);
    std::vector<HedgeStrategyManager::SnapshotPtr> panes;
    std::vector<std::string> notes;
    std::shared_ptr<HedgeRoute> route;
    std::unique_ptr<HedgeStrategyManager> manager;
    std::unique_ptr<QWidget> window;
    HedgeTab* tab = nullptr;

    void SetUp() override {
        core::common::AmountPrivacy::Set(false);
        core::hedge::HedgeSettingsStore(folder.Path() / "hedge.json").Save(TabHedge());
    }
    void TearDown() override {
        window.reset();
        manager.reset();
        core::common::AmountPrivacy::Set(false);
    }

    void MakeTab(bool withRoute = true, HedgeStrategyManager::ClockFunction clock = nullptr) {
        route = withRoute ? std::make_shared<HedgeRoute>(
                                *model, [this] { return std::shared_ptr<const core::chart::ChartSnapshot>(quote); })
                          : nullptr;
        manager = std::make_unique<HedgeStrategyManager>(
            core::hedge::HedgeSettingsStore(folder.Path() / "hedge.json"), [this] { return panes; },
            [this](const std::string& text) { notes.push_back(text); }, route,
            std::make_unique<core::hedge::HedgeRealStateStore>(folder.Path() / "hedge-real.json"),
            HedgeStrategyManager::Services{io.get_executor(), std::move(clock)});
        window = std::make_unique<QWidget>();
        window->resize(460, 900);
        auto* scroll = new QScrollArea(window.get());
        scroll->setWidgetResizable(true);
        scroll->setGeometry(0, 0, 460, 900);
        tab = new HedgeTab(*manager, io.get_executor());
        scroll->setWidget(tab);
        window->show();
    }
    void Settle() {
        for (int i = 0; i < 5; ++i) {
            Pump();
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    void Show(int closed, std::optional<double> last = std::nullopt) {
        if (!last) last = waves[static_cast<std::size_t>(closed - 1)].Close();
        panes = {hedge_fixture::WaveSnapshot(waves, closed, last)};
        manager->Tick();
        Settle();
    }
    QString Cell(int row, int column) const {
        const auto labels = tab->ListRows().at(row)->findChildren<QLabel*>();
        return labels.at(column)->text();
    }
    const QLabel* CellLabel(int row, int column) const { return tab->ListRows().at(row)->findChildren<QLabel*>().at(column); }
    ConfirmDialog* OpenQuestion() const { return window->findChild<ConfirmDialog*>(); }

    // The panel on the Interactive Brokers session of the account trading MES of that month
    // (contract id 1000), and the tab over a manager on the test's clock.
    std::chrono::system_clock::time_point clockNow{std::chrono::seconds(1'735'776'000)};
    std::shared_ptr<hedge_fixture::IbSessionFactory> OpenIbTab(const std::string& account,
                                                               const std::string& month = "Z6") {
        window.reset();
        manager.reset();
        auto ib = std::make_shared<hedge_fixture::IbSessionFactory>();
        ib->Month = month;
        otherFactory = ib;
        Make();
        ConnectIb(account);
        model->SelectDestination(core::panel::DestinationKind::Ibkr);
        SetQuote(4000, 4000.25);
        OpenSimulated("MES");
        EXPECT_TRUE(model->Session());
        MakeTab(true, [this] { return clockNow; });
        Show(100);
        return ib;
    }
    // Two ticks BookAlignAfter apart: long enough for a book to be brought down to the account.
    void WaitOutAlignment() {
        for (const auto later : {std::chrono::seconds(0), HedgeStrategyManager::BookAlignAfter}) {
            clockNow += later;
            manager->Tick();
            Settle();
        }
    }
};

TEST_F(HedgeTabTest, HelpersColourAndSignPoints) {
    struct Case {
        double x;
        const char* points;
        QString tint;
    };
    const Case cases[] = {{1.5, "+1.50", "#3fb950"}, {-2, "-2.00", "#f85149"}, {0, "0.00", Gray}};
    for (const Case& c : cases) {
        EXPECT_EQ(HedgeTab::SignedPoints(c.x), QString::fromUtf8(c.points)) << c.x;
        EXPECT_EQ(HedgeTab::Tint(c.x).name(), c.tint) << c.x;
    }
    EXPECT_EQ(HedgeTab::Tint(std::nan("")).name(), Gray);
    // 2025-01-02 14:05:00 UTC in the test's UTC zone.
    EXPECT_EQ(HedgeTab::Stamp(1'735'826'700.0004), QStringLiteral("02 ene 14:05"));
}

TEST_F(HedgeTabTest, WithoutMesPanelOrTradingPanelItShowsTheProblemAndNoRealControls) {
    ThemedApplication theme;
    MakeTab(false);
    panes = {hedge_fixture::WaveSnapshot(waves, 200, 18000, "NQ")};
    manager->Tick();
    Settle();
    EXPECT_EQ(tab->StatusLine()->text(),
              QStringLiteral("Ningún panel es MES o ES: la cobertura calcula sobre MES o ES. Cambia de gráfico."));
    EXPECT_EQ(ColourOf(tab->StatusLine()), Amber);
    EXPECT_TRUE(tab->ListRows().isEmpty());
    EXPECT_EQ(tab->StatsLine()->text(), QStringLiteral("0 coberturas simuladas · 0 con pérdida · 0.00 puntos"));
    EXPECT_EQ(tab->PnlText()->text(), QStringLiteral("$0.00"));
    EXPECT_TRUE(tab->RealStatusLine()->text().isEmpty());
    EXPECT_FALSE(tab->RealSwitch()->isEnabled());
    EXPECT_FALSE(tab->CloseButton()->isEnabled());
    KeepPicture(window->grab().toImage(), "hedge-tab-problem.png");
}

TEST_F(HedgeTabTest, ListsTheTwentyNewestAndMasksAmounts) {
    ThemedApplication theme;
    SetQuote(4000, 4000.25);
    OpenSimulated("MES");
    MakeTab();
    // The newest hedge still open.
    int closed = static_cast<int>(waves.size()) - 1;
    for (Show(closed); !manager->Hedges().back().IsOpen() && closed > 500; Show(--closed)) {
    }
    const auto& hedges = manager->Hedges();
    ASSERT_GE(hedges.size(), 25u);
    ASSERT_TRUE(hedges.back().IsOpen());
    ASSERT_EQ(tab->ListRows().size(), HedgeTab::MaxListed);
    EXPECT_EQ(Cell(0, 1), QStringLiteral("abierta"));
    EXPECT_EQ(ColourOf(CellLabel(0, 1)), Amber);
    const double openPoints = hedges.back().EntryPrice - manager->LastPrice();
    EXPECT_EQ(Cell(0, 2), HedgeTab::SignedPoints(openPoints));
    const auto& oldestShown = hedges[hedges.size() - HedgeTab::MaxListed];
    EXPECT_TRUE(Cell(HedgeTab::MaxListed - 1, 0).endsWith(QString::fromStdString(core::common::FormatNumber(oldestShown.EntryPrice, "0.00"))));
    const double closedPoints = *hedges[hedges.size() - 2].ExitPrice;
    const double points = hedges[hedges.size() - 2].EntryPrice - closedPoints;
    const double dollars = points * 5;
    EXPECT_EQ(Cell(1, 3), QString(dollars >= 0 ? "+" : "-") +
                              QString::fromStdString(core::brokers::Money::WithCurrency(std::abs(dollars), "USD", 2)));
    EXPECT_EQ(ColourOf(CellLabel(1, 3)), HedgeTab::Tint(dollars).name());
    EXPECT_EQ(tab->PnlText()->text(), QString::fromStdString(core::brokers::Money::Signed(manager->PnlDollars())));
    EXPECT_EQ(tab->StatusLine()->text(), QStringLiteral("Parada: no avisará de nuevas señales."));
    KeepPicture(window->grab().toImage(), "hedge-tab-open.png");

    core::common::AmountPrivacy::Set(true);
    Settle();
    const QString mask = QString::fromUtf8(core::common::AmountPrivacy::Mask);
    EXPECT_EQ(tab->PnlText()->text(), mask);
    EXPECT_EQ(ColourOf(tab->PnlText()), Gray);
    for (int row = 0; row < HedgeTab::MaxListed; ++row) {
        EXPECT_EQ(Cell(row, 3), mask) << row;
        EXPECT_NE(Cell(row, 2), mask) << row;
    }
}

TEST_F(HedgeTabTest, TheRealSwitchAsksOnlyToSwitchOnAndOnlyWhenItCanSend) {
    SetQuote(4000, 4000.25);
    MakeTab();
    Show(100);
    // Stopped: disabled. Playing without a session: refused in the line, no question.
    EXPECT_FALSE(tab->RealSwitch()->isEnabled());
    tab->PlayButton()->click();
    Settle();
    EXPECT_TRUE(manager->IsPlaying());
    EXPECT_EQ(tab->PlayButton()->text().trimmed(), QStringLiteral("Stop"));
    ASSERT_TRUE(tab->RealSwitch()->isEnabled());
    tab->RealSwitch()->click();
    EXPECT_EQ(OpenQuestion(), nullptr);
    EXPECT_EQ(tab->RealStatusLine()->text(),
              QStringLiteral("Real no disponible: ") + QString::fromUtf8(HedgeRoute::NoSessionText));
    EXPECT_EQ(ColourOf(tab->RealStatusLine()), Amber);

    OpenSimulated("MES");
    tab->Refresh();
    EXPECT_TRUE(tab->RealStatusLine()->text().startsWith(QStringLiteral("Real · ")));
    EXPECT_TRUE(tab->RealStatusLine()->text().endsWith(
        QStringLiteral(" (simulador) · sin cobertura real abierta · posición neta de MES: 0")));
    tab->RealSwitch()->click();
    ConfirmDialog* question = OpenQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->windowTitle(), QStringLiteral("Activar órdenes reales de la cobertura"));
    question->ActionButton()->click();
    Settle();
    EXPECT_TRUE(manager->RealOrdersEnabled());
    EXPECT_EQ(tab->RealSwitch()->text().trimmed(), QStringLiteral("Órdenes reales: ACTIVADAS"));

    // Off at once, without a question.
    tab->RealSwitch()->click();
    Settle();
    EXPECT_FALSE(manager->RealOrdersEnabled());
    EXPECT_EQ(OpenQuestion(), nullptr);
    EXPECT_EQ(tab->RealSwitch()->text().trimmed(), QStringLiteral("Órdenes reales: desactivadas"));
}

TEST_F(HedgeTabTest, RestoredContractsCanBeClosedFromTheTab) {
    core::hedge::HedgeRealStateStore(folder.Path() / "hedge-real.json").Save({1, {}});
    ConnectIb();
    model->SelectDestination(core::panel::DestinationKind::Ibkr);
    SetQuote(4000, 4000.25);
    OpenSimulated("MES");
    MakeTab();
    Show(100);
    // Stopped and real orders off, yet closable; the line warns.
    EXPECT_TRUE(tab->CloseButton()->isEnabled());
    EXPECT_EQ(ColourOf(tab->RealStatusLine()), Amber);
    EXPECT_TRUE(tab->RealStatusLine()->text().contains(QStringLiteral("1 MES en corto abiertos por la cobertura")));

    // The stand-in broker account cannot take hedge orders: the close says why.
    tab->CloseButton()->click();
    ConfirmDialog* question = OpenQuestion();
    ASSERT_NE(question, nullptr);
    question->ActionButton()->click();
    ASSERT_TRUE(RunUntil([&] {
        Pump();
        return tab->RealStatusLine()->text().startsWith(QStringLiteral("No se pudo cerrar: "));
    }));
    EXPECT_EQ(tab->RealStatusLine()->text(),
              QStringLiteral("No se pudo cerrar: ") + QString::fromUtf8(HedgeRoute::NotIbText));
    EXPECT_EQ(tab->CloseButton()->text().trimmed(), QStringLiteral("Cerrar cobertura real"));
    EXPECT_FALSE(tab->CloseButton()->isEnabled());
}

// "hedge-real.json" counts two contracts the account closed by hand: once the account's position has
// loaded and stayed below the book, the book follows it (never above the account's short, and not
// while the account is net long) and the tab says so; before, nothing is touched.
TEST_F(HedgeTabTest, ABookTheAccountNoLongerHoldsFollowsItOnceThePositionHasLoaded) {
    ThemedApplication theme;
    core::hedge::HedgeRealStateStore(folder.Path() / "hedge-real.json").Save(HedgeTabBook(2, "DU777", "MESZ6"));
    auto ib = OpenIbTab("DU777");
    WaitOutAlignment();
    WaitOutAlignment();
    EXPECT_EQ(manager->ActiveBook().OpenContracts(), 2) << "the position has not loaded";
    EXPECT_TRUE(tab->RealStatusLine()->text().endsWith(QStringLiteral(" · 2 MES en corto abiertos por la cobertura")))
        << tab->RealStatusLine()->text().toStdString();

    const struct {
        std::int32_t Net;
        std::int32_t Book;
    } steps[] = {{1, 2}, {-3, 2}, {-1, 1}, {0, 0}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Net);
        ib->FanOut->Post([net = step.Net](core::brokers::IbOrderRouter& router) {
            router.OnPosition("DU777", 1000, net, 20000.0 * (net != 0));
        });
        ASSERT_TRUE(RunUntil([&] { return route->State().NetPositionKnown && route->State().NetPosition == step.Net; }));
        WaitOutAlignment();
        EXPECT_EQ(manager->ActiveBook().OpenContracts(), step.Book);
    }
    EXPECT_EQ(core::hedge::HedgeRealStateStore(folder.Path() / "hedge-real.json").Load(),
              HedgeTabBook(0, "DU777", "MESZ6"));
    const QString said = QStringLiteral("Cobertura real: la cuenta DU777 tiene 0 MES en corto y la cobertura contaba 1: "
                                        "se cerraron fuera de la cobertura y ahora cuenta 0");
    EXPECT_EQ(notes.back(), said.toStdString());
    EXPECT_TRUE(tab->RealStatusLine()->text().contains(QStringLiteral("sin cobertura real abierta")));
    EXPECT_TRUE(tab->RealStatusLine()->text().endsWith(QStringLiteral("\n") + said))
        << tab->RealStatusLine()->text().toStdString();
    EXPECT_EQ(ColourOf(tab->RealStatusLine()), Amber);
    EXPECT_FALSE(tab->CloseButton()->isEnabled());
    KeepPicture(window->grab().toImage(), "hedge-tab-book-aligned.png");
}

// A book of 2 held in another account or contract month than the session's, or read from a file
// that does not say where, is never brought down to the session's flat position however long it
// waits: the tab says where the contracts are and that this session does not see them, or, not
// knowing where, that they are not bought back on their own and the button does it.
TEST_F(HedgeTabTest, ABookHeldWhereTheSessionDoesNotLookIsNeverCut) {
    ThemedApplication theme;
    const struct {
        const char* Name;
        std::optional<std::string> Account, Contract;  // where the stored book says it is
        std::int32_t HeldConId;                        // of the contract the short sits in
        const char* SessionAccount;
        const char* SessionMonth;
        const char* Said;
    } cases[] = {
        {"another account", "DU777", "MESZ6", 1000, "DU888", "Z6",
         "2 MES en corto abiertos por la cobertura en DU777\u00A0·\u00A0MESZ6, que esta sesión "
         "(DU888\u00A0·\u00A0MESZ6) no ve"},
        {"the next month", "DU777", "MESZ6", 999, "DU777", "H7",
         "2 MES en corto abiertos por la cobertura en DU777\u00A0·\u00A0MESZ6, que esta sesión "
         "(DU777\u00A0·\u00A0MESH7) no ve"},
        {"an older file", std::nullopt, std::nullopt, 999, "DU777", "Z6",
         "2 MES en corto abiertos por la cobertura (no consta en qué cuenta ni contrato: no se recompran solos, "
         "usa «Cerrar cobertura real» si están en esta sesión)"},
    };
    const auto file = folder.Path() / "hedge-real.json";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const core::hedge::HedgeRealState stored = HedgeTabBook(2, c.Account, c.Contract);
        core::hedge::HedgeRealStateStore(file).Save(stored);
        auto ib = OpenIbTab(c.SessionAccount, c.SessionMonth);
        notes.clear();
        ib->FanOut->Post([&c](core::brokers::IbOrderRouter& router) {
            router.OnPosition("DU777", c.HeldConId, -2, 40000.0);
            router.OnPosition(c.SessionAccount, 1000, 0, 0);
        });
        ASSERT_TRUE(RunUntil([&] { return route->State().NetPositionKnown; }));
        ASSERT_EQ(route->State().NetPosition, 0);
        WaitOutAlignment();
        WaitOutAlignment();
        EXPECT_EQ(manager->ActiveBook().OpenContracts(), 2);
        EXPECT_EQ(core::hedge::HedgeRealStateStore(file).Load(), stored);
        EXPECT_TRUE(notes.empty()) << notes.front();
        EXPECT_TRUE(tab->RealStatusLine()->text().contains(QString::fromUtf8(c.Said)))
            << tab->RealStatusLine()->text().toStdString();
        EXPECT_EQ(ColourOf(tab->RealStatusLine()), Amber);
        if (c.HeldConId == 999 && c.Account)
            KeepPicture(window->grab().toImage(), "hedge-tab-book-in-another-month.png");
    }
}

// "Cerrar cobertura real" over a stored book of 2 offers what the manager would do: held where the
// armed session trades, it asks before buying them back; held in another account or month, the
// manager would refuse the close, so the button is disabled with that refusal as its tooltip; from a
// file that does not say where, the manager buys back in the session's account and contract, and the
// question names them. The panel reconnecting on the book's account offers it at the next tick.
TEST_F(HedgeTabTest, TheCloseButtonOffersWhatTheManagerWouldDo) {
    ThemedApplication theme;
    const struct {
        const char* Name;
        std::optional<std::string> Account, Contract;  // where the stored book says it is
        const char* SessionAccount;
        const char* SessionMonth;
        const char* Refusal;   // the disabled button's tooltip, "" while it is offered
        const char* Question;  // what it asks when offered
    } cases[] = {
        {"the session's account and month", "DU777", "MESZ6", "DU777", "Z6", "",
         "Se recomprarán 2 MES con un límite que cruza el spread, y se cancelarán las órdenes de cobertura "
         "pendientes."},
        {"another account", "DU777", "MESZ6", "DU888", "Z6",
         "los 2 MES de la cobertura están en DU777 · MESZ6 y esta sesión opera DU888 · MESZ6: ciérralos allí", ""},
        {"the next month", "DU777", "MESZ6", "DU777", "H7",
         "los 2 MES de la cobertura están en DU777 · MESZ6 y esta sesión opera DU777 · MESH7: ciérralos allí", ""},
        {"an older file", std::nullopt, std::nullopt, "DU777", "Z6", "",
         "No consta en qué cuenta ni contrato están los 2 MES de la cobertura: se recomprarán en los de esta "
         "sesión, DU777\u00A0·\u00A0MESZ6, con un límite que cruza el spread, y se cancelarán las órdenes de "
         "cobertura pendientes."},
    };
    const auto file = folder.Path() / "hedge-real.json";
    riskAccepted = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        core::hedge::HedgeRealStateStore(file).Save(HedgeTabBook(2, c.Account, c.Contract));
        OpenIbTab(c.SessionAccount, c.SessionMonth);
        model->ToggleArmed(true);
        ASSERT_TRUE(RunUntil([&] {
            Pump();
            return route->State().CanSend;
        }));
        manager->Tick();
        Settle();
        const std::string refusal = c.Refusal;
        EXPECT_EQ(tab->CloseButton()->isEnabled(), refusal.empty());
        EXPECT_EQ(tab->CloseButton()->toolTip().toStdString(), refusal);
        if (refusal.empty()) {
            tab->CloseButton()->click();
            ConfirmDialog* question = OpenQuestion();
            ASSERT_NE(question, nullptr);
            EXPECT_EQ(question->findChild<QLabel*>(QStringLiteral("confirmMessage"))->text().toStdString(),
                      c.Question);
            if (!c.Account) KeepPicture(question->grab().toImage(), "hedge-tab-close-question-unknown-place.png");
            question->CancelButton()->click();
            Settle();
            continue;
        }
        EXPECT_EQ(hedge_fixture::RunOn(*this, manager->CloseRealAsync()), refusal) << "the manager's own answer";
        EXPECT_EQ(manager->ActiveBook().OpenContracts(), 2);
        if (c.SessionAccount == std::string("DU888")) {
            // The tab with the tooltip over it, as a user hovering the button sees it.
            QToolTip::showText(tab->CloseButton()->mapToGlobal(QPoint(12, 20)), tab->CloseButton()->toolTip(),
                               tab->CloseButton());
            QImage shot = window->grab().toImage();
            for (QWidget* tip : QApplication::topLevelWidgets())
                if (tip->inherits("QTipLabel") && tip->isVisible()) {
                    const QPoint at = tip->pos() - window->pos();
                    QImage canvas(shot.size().expandedTo(QSize(at.x() + tip->width(), at.y() + tip->height())),
                                  QImage::Format_ARGB32);
                    canvas.fill(Qt::black);
                    QPainter painter(&canvas);
                    painter.drawImage(0, 0, shot);
                    painter.drawImage(at, tip->grab().toImage());
                    shot = canvas;
                }
            KeepPicture(shot, "hedge-tab-close-refused.png");
            QToolTip::hideText();
        }
    }

    // A book held in DU777 while the panel trades DU888; the panel reconnects on DU777, then back.
    core::hedge::HedgeRealStateStore(file).Save(HedgeTabBook(2, "DU777", "MESZ6"));
    OpenIbTab("DU888");
    ASSERT_FALSE(tab->CloseButton()->isEnabled());
    for (const std::string account : {"DU777", "DU888"}) {
        SCOPED_TRACE(account);
        links->IbState.Gateway.reset();
        ConnectIb(account);
        links->RaiseChanged();
        ASSERT_TRUE(RunUntil([&] {
            Pump();
            return model->Session() && model->Session()->Account() == account;
        }));
        manager->Tick();
        Settle();
        EXPECT_EQ(tab->CloseButton()->isEnabled(), account == "DU777");
        EXPECT_EQ(tab->CloseButton()->toolTip().isEmpty(), account == "DU777");
    }
}

// MES is settled in cash at expiry. A stored book of 2 in a month the session (on the next month)
// no longer trades keeps its 2 until 09:30 New York of the contract's third Friday; from then on it
// counts 0, whichever account it is in: saved, logged, said, and the tab says why. A restart after the
// expiry does the same from the file (also one the cut never reached). A label that names no
// quarterly month keeps its count.
TEST_F(HedgeTabTest, ABookWhoseContractHasExpiredHoldsNothing) {
    ThemedApplication theme;
    CapturedLog log;
    const struct {
        const char* Name;
        const char* Contract;  // where the stored book of DU777 is held
        const char* SessionAccount;
        const char* SessionMonth;
        std::int64_t ExpiresAt;  // Unix seconds
        const char* Said;        // the expiry told, or "" when the label never expires
    } cases[] = {
        {"the old month", "MESZ6", "DU777", "H7", 1'797'604'200,  // 18/12/2026 14:30 UTC
         "Cobertura real: el contrato MESZ6 venció el 18/12/2026: los 2 MES en corto de DU777 se liquidaron al "
         "vencimiento y la cobertura real queda a 0"},
        {"another account", "MESZ6", "DU888", "H7", 1'797'604'200,
         "Cobertura real: el contrato MESZ6 venció el 18/12/2026: los 2 MES en corto de DU777 se liquidaron al "
         "vencimiento y la cobertura real queda a 0"},
        {"a two-digit year, in summer time", "MESH27", "DU777", "M7", 1'805'463'000,  // 19/03/2027 13:30 UTC
         "Cobertura real: el contrato MESH27 venció el 19/03/2027: los 2 MES en corto de DU777 se liquidaron al "
         "vencimiento y la cobertura real queda a 0"},
        {"the simulator's label", "MES", "DU777", "H7", 1'797'604'200, ""},
        {"a monthly code", "MESX6", "DU777", "H7", 1'797'604'200, ""},
    };
    const auto file = folder.Path() / "hedge-real.json";
    const auto at = [](std::int64_t unix) { return std::chrono::system_clock::time_point(std::chrono::seconds(unix)); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string said = c.Said;
        const std::int32_t left = said.empty() ? 2 : 0;
        const core::hedge::HedgeRealState stored = HedgeTabBook(2, "DU777", c.Contract);
        core::hedge::HedgeRealStateStore(file).Save(stored);
        clockNow = at(c.ExpiresAt - 1);
        OpenIbTab(c.SessionAccount, c.SessionMonth);
        manager->Tick();
        Settle();
        EXPECT_EQ(manager->ActiveBook().OpenContracts(), 2) << "a second before the expiry";
        EXPECT_EQ(core::hedge::HedgeRealStateStore(file).Load(), stored);

        notes.clear();
        clockNow = at(c.ExpiresAt);
        manager->Tick();
        Settle();
        EXPECT_EQ(manager->ActiveBook().OpenContracts(), left);
        EXPECT_EQ(core::hedge::HedgeRealStateStore(file).Load(), HedgeTabBook(left, "DU777", c.Contract));
        const QString line = tab->RealStatusLine()->text();
        if (said.empty()) {
            EXPECT_TRUE(notes.empty()) << notes.front();
            EXPECT_TRUE(line.contains(QStringLiteral("2 MES en corto abiertos por la cobertura"))) << line.toStdString();
        } else {
            EXPECT_EQ(notes, std::vector<std::string>{said});
            EXPECT_TRUE(log.Contains(said));
            // The session is not armed: the line says so, then that nothing is open, then why.
            EXPECT_EQ(line, QStringLiteral("Real no disponible: ") + QString::fromUtf8(HedgeRoute::NotArmedText) +
                                QStringLiteral(" · sin cobertura real abierta\n") + QString::fromStdString(said));
            EXPECT_EQ(ColourOf(tab->RealStatusLine()), Amber);
            EXPECT_FALSE(tab->CloseButton()->isEnabled());
            if (c.SessionAccount == std::string("DU777") && c.ExpiresAt == 1'797'604'200)
                KeepPicture(window->grab().toImage(), "hedge-tab-contract-expired.png");
        }

        // Restarted a day later over the file as it was before the expiry.
        core::hedge::HedgeRealStateStore(file).Save(stored);
        notes.clear();
        clockNow = at(c.ExpiresAt + 86'400);
        OpenIbTab(c.SessionAccount, c.SessionMonth);
        EXPECT_EQ(manager->ActiveBook().OpenContracts(), left);
        EXPECT_EQ(core::hedge::HedgeRealStateStore(file).Load(), HedgeTabBook(left, "DU777", c.Contract));
        if (said.empty()) {
            EXPECT_EQ(notes.size(), 1u);
            EXPECT_TRUE(notes.empty() || notes.front().starts_with("Cobertura real: quedaban 2 MES en corto"));
        } else {
            EXPECT_EQ(notes, std::vector<std::string>{said}) << "and no word of contracts left open";
            EXPECT_TRUE(tab->RealStatusLine()->text().endsWith(QStringLiteral("\n") + QString::fromStdString(said)));
        }
    }
}

TEST_F(HedgeTabTest, TheContractsBoxAndTheDialogSaveThroughTheManager) {
    MakeTab();
    Show(100);
    int changes = 0;
    manager->Changed.connect([&] { ++changes; });
    tab->ContractsBox()->setValue(3);
    EXPECT_EQ(core::hedge::HedgeSettingsStore(folder.Path() / "hedge.json").Load().Contracts, 3);
    auto* edit = tab->ContractsBox()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(manager->Settings().Contracts, 1);
    Settle();

    // Cancel changes nothing; Guardar with the same values still recalculates.
    tab->ConfigureButton()->click();
    auto* dialog = window->findChild<HedgeConfigDialog*>();
    ASSERT_NE(dialog, nullptr);
    changes = 0;
    dialog->CancelButton()->click();
    Settle();
    EXPECT_EQ(changes, 0);
    tab->ConfigureButton()->click();
    dialog = window->findChild<HedgeConfigDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->SaveButton()->click();
    Settle();
    EXPECT_GT(changes, 0);

    tab->ConfigureButton()->click();
    dialog = window->findChild<HedgeConfigDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->EntryList()->setCurrentText(QStringLiteral("H4"));
    dialog->ContractsBox()->setValue(4);
    dialog->SlippageBox()->setValue(0);
    dialog->SaveButton()->click();
    Settle();
    HedgeSettings expected = TabHedge();
    expected.EntryTimeframe = "H4";
    expected.Contracts = 4;
    expected.SlippageTicks = 0;
    EXPECT_EQ(manager->Settings(), expected.Normalized());
    EXPECT_EQ(core::hedge::HedgeSettingsStore(folder.Path() / "hedge.json").Load(), expected.Normalized());
}

TEST_F(HedgeTabTest, TheDialogShowsTheSettingsAndGreysTheContextWithItsSwitch) {
    ThemedApplication theme;
    HedgeSettings settings;  // the defaults: H4 entry, H1 exit, D1 context on
    HedgeConfigDialog dialog(settings);
    EXPECT_EQ(dialog.width(), HedgeConfigDialog::Width);
    EXPECT_EQ(dialog.EntryList()->currentText(), QStringLiteral("H4"));
    EXPECT_EQ(dialog.EntryList()->itemText(0), QStringLiteral("M1"));
    EXPECT_EQ(dialog.EntryList()->itemText(dialog.EntryList()->count() - 1), QStringLiteral("W1"));
    EXPECT_EQ(dialog.ContextList()->currentText(), QStringLiteral("D1"));
    EXPECT_TRUE(dialog.ContextList()->isEnabledTo(&dialog));
    dialog.show();
    KeepPicture(dialog.grab().toImage(), "hedge-config-dialog.png");
    dialog.ContextSwitch()->setChecked(false);
    EXPECT_FALSE(dialog.ContextList()->isEnabledTo(&dialog));
    dialog.ContractsBox()->findChild<QLineEdit*>()->clear();
    const HedgeSettings result = dialog.Result();
    EXPECT_FALSE(result.ContextFilter);
    EXPECT_EQ(result.Contracts, settings.Contracts);
    EXPECT_EQ(result.SwingLength, settings.SwingLength);
    EXPECT_EQ(result.ExitTimeframe, "H1");
}

}  // namespace vc::test::hedge_tab_test
