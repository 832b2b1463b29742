// The favourites dialog over real favourites files, the quotes service and an Interactive Brokers
// connection to the loopback gateway.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>

#include "App/Connections/IbkrConnection.h"
#include "App/Panel/FavoritesDialog.h"
#include "App/Panel/IbkrConnectionView.h"
#include "App/Panel/QtUiDispatcher.h"
#include "App/Panel/QuotesTab.h"
#include "Core/Quotes/FavoritesStore.h"
#include "Core/Quotes/QuotesSnapshot.h"
#include "Ibkr/QuotesService.h"
#include "Support/Eventually.h"
#include "Support/Saved.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/FileText.h"
#include "Support/RunAwaitable.h"
#include "Support/TempFolder.h"

namespace favorites_dialog_test {

using vc::app::panel::FavoritesDialog;
using vc::test::FakeContract;
using vc::test::FakeContractDetails;
using vc::test::FakeTwsGateway;

// Drives the favourites dialog through its own widgets and reads the outcome from its lists, its
// status line and the quotes service. Choose picks a row by the symbol stored under Qt::UserRole,
// a button is clicked, and this function reads those symbols back in row order. The fixture holds
// two connections: the one given to the dialog for searches, which reaches the gateway only after
// Connect, and an idle one under the quotes service. Searches end asynchronously, so a test must
// wait with Searched before it looks at the results.
std::vector<std::string> Tags(const QListWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->data(Qt::UserRole).toString().toStdString());
    return out;
}

// Matches the stored symbol and not the row's text, which goes on after it, as in "ES · ". An
// unknown symbol leaves the current row as it was, so a caller that needs the selection should
// check a button's state afterwards.
void Choose(QListWidget* list, const std::string& symbol) {
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toString().toStdString() == symbol) list->setCurrentRow(i);
}

// Sends the key press straight to the widget, so the dialog need not be shown or have the focus.
void Enter(QWidget* target) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

// Makes an entry for the gateway's symbol search. The other fields keep their defaults.
FakeContract Sample(const std::string& symbol, const std::string& type, const std::string& primary) {
    FakeContract c;
    c.Symbol = symbol;
    c.SecType = type;
    c.PrimaryExchange = primary;
    return c;
}

// Makes the contract details that go with a sample. The symbol has to be the same in both, as the
// search test sets up a pair for each instrument.
FakeContractDetails Stock(const std::string& symbol, const std::string& name) {
    FakeContractDetails d;
    d.Contract.Symbol = symbol;
    d.Contract.SecType = "STK";
    d.MinTick = 0.01;
    d.LongName = name;
    return d;
}

// The gateway is declared first and so is destroyed last, after the connection that may still be
// talking to it. In the same way quotes_ goes before the idle view and the store it was built
// with.
class FavoritesDialogTest : public ::testing::Test {
protected:
    // Connects the dialog's connection to the loopback gateway.
    void Connect() {
        // An empty result means that the connection was made. A failed ASSERT leaves only this
        // helper, not the test that called it, so the test would go on without a connection.
        ASSERT_EQ(vc::test::RunAwaitable(ibkr_.ConnectAsync({"127.0.0.1", fake_.Port(), 5550, "", "CME"})),
                  std::nullopt);
        ASSERT_EQ(ibkr_.State(), vc::ibkr::TwsConnectionState::Connected);
    }
    // Runs the UI thread until the dialog's search has ended.
    static bool Searched(const FavoritesDialog& dialog) {
        // No event loop runs in a test, so each attempt processes the waiting Qt events itself;
        // without that the dialog could not take in the answer. The search must have been started
        // before, or the wait ends at once.
        return vc::test::Eventually([&] {
            QApplication::processEvents();
            return !dialog.Searching();
        });
    }

    FakeTwsGateway fake_;
    vc::test::TempFolder folder_;
    vc::core::quotes::FavoritesStore store_{folder_ / "favorites.json"};
    vc::app::connections::IbkrConnection ibkr_;
    // The quotes follow a connection of their own that stays down.
    vc::app::connections::IbkrConnection idle_;
    vc::app::panel::IbkrConnectionView idleView_{idle_};
    vc::ibkr::QuotesService quotes_{idleView_, store_, std::make_unique<vc::app::panel::QtUiDispatcher>()};
};

TEST_F(FavoritesDialogTest, WithoutAConnectionSearchingIsRefusedAndNothingIsEnabled) {
    // Runs the same checks with no connection object and with one that exists but is not
    // connected; both must be refused alike. The cast gives the list's two elements a common type.
    for (vc::app::connections::IbkrConnection* connection : {static_cast<vc::app::connections::IbkrConnection*>(nullptr), &ibkr_}) {
        FavoritesDialog dialog(store_, quotes_, connection, "ES");
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Activos favoritos");
        EXPECT_EQ(dialog.Status()->text().toStdString(), FavoritesDialog::NotConnectedText);
        for (QPushButton* b : {dialog.AddFavoriteButton(), dialog.AddWatchlistButton(), dialog.RemoveFavoriteButton(),
                               dialog.RemoveWatchlistButton()})
            EXPECT_FALSE(b->isEnabled());
        // This row stands for the results of an earlier search. It must still be there at the end,
        // which shows that a refused search does not empty the list.
        dialog.ResultsList()->addItem(QStringLiteral("anterior"));
        // The dialog opens with the refusal already in the status line. Clearing it makes it
        // visible that an empty query writes nothing and that the real query writes the text anew.
        dialog.Status()->clear();
        Enter(dialog.Query());  // empty: nothing
        EXPECT_TRUE(dialog.Status()->text().isEmpty());
        dialog.Query()->setText(QStringLiteral("  TSLA "));
        Enter(dialog.Query());
        EXPECT_EQ(dialog.Status()->text().toStdString(), FavoritesDialog::NotConnectedText);
        EXPECT_FALSE(dialog.Searching());
        EXPECT_EQ(dialog.ResultsList()->count(), 1);
    }
    EXPECT_TRUE(fake_.Requests().empty());
}

TEST_F(FavoritesDialogTest, TheChartsOwnSymbolAndTheLastFavouriteCannotBeRemoved) {
    // No file has been written yet, so the lists below are the store's defaults: four favourites,
    // and the same four plus MBT in the watchlist.
    FavoritesDialog dialog(store_, quotes_, nullptr, "NQ");
    QSignalSpy changed(&dialog, &FavoritesDialog::FavoritesChanged);
    EXPECT_EQ(Tags(dialog.FavoritesList()), (std::vector<std::string>{"ES", "NQ", "GC", "CL"}));
    EXPECT_EQ(Tags(dialog.WatchlistList()), (std::vector<std::string>{"ES", "NQ", "GC", "CL", "MBT"}));
    EXPECT_TRUE(dialog.FavoritesList()->item(0)->text().startsWith(QStringLiteral("ES · ")));

    struct Case {
        const char* Symbol;
        bool Enabled;
    };
    // NQ is the symbol the dialog was opened for, so its button stays off and the tooltip gives
    // the reason; for GC the tooltip must be empty again. GC comes last because the click after
    // the loop removes the row left selected.
    for (const Case& c : {Case{"NQ", false}, Case{"GC", true}}) {
        Choose(dialog.FavoritesList(), c.Symbol);
        EXPECT_EQ(dialog.RemoveFavoriteButton()->isEnabled(), c.Enabled) << c.Symbol;
        EXPECT_EQ(dialog.RemoveFavoriteButton()->toolTip().toStdString(),
                  c.Enabled ? "" : FavoritesDialog::CannotRemoveText)
            << c.Symbol;
    }
    dialog.RemoveFavoriteButton()->click();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(Tags(dialog.FavoritesList()), (std::vector<std::string>{"ES", "NQ", "CL"}));
    // After the removal the button is off until another row is chosen, so a second click cannot
    // take out the neighbour.
    EXPECT_FALSE(dialog.RemoveFavoriteButton()->isEnabled());

    // The removal has just changed the store, so its save must be finished before the file is
    // overwritten by hand; a save landing later would replace the single entry.
    vc::test::AllSaved();
    vc::test::WriteAll(folder_ / "favorites.json", R"({"favorites": ["CL"]})");
    // The dialog is opened for ES, so CL can be refused only for being the last favourite. This
    // also shows that the same store takes up the new file: with ES, NQ and CL still listed, CL
    // could have been removed.
    FavoritesDialog single(store_, quotes_, nullptr, "ES");
    Choose(single.FavoritesList(), "CL");
    EXPECT_FALSE(single.RemoveFavoriteButton()->isEnabled());
    EXPECT_EQ(single.RemoveFavoriteButton()->toolTip().toStdString(), FavoritesDialog::CannotRemoveText);
}

TEST_F(FavoritesDialogTest, RemovingAWatchlistEntryUpdatesTheDialogAndTheQuotesTab) {
    vc::app::panel::QuotesTab tab(quotes_);
    FavoritesDialog dialog(store_, quotes_, nullptr, "ES");
    Choose(dialog.WatchlistList(), "GC");
    ASSERT_TRUE(dialog.RemoveWatchlistButton()->isEnabled());
    dialog.RemoveWatchlistButton()->click();
    EXPECT_EQ(Tags(dialog.WatchlistList()), (std::vector<std::string>{"ES", "NQ", "CL", "MBT"}));
    EXPECT_FALSE(dialog.RemoveWatchlistButton()->isEnabled());
    // The dialog's own list is right as soon as the click returns, but the tab is told through the
    // service's dispatcher, so events must run before it drops from five rows to four.
    ASSERT_TRUE(vc::test::Eventually([&] {
        QApplication::processEvents();
        return tab.RowCount() == 4;
    }));
    EXPECT_EQ(vc::core::quotes::FavoritesStore(folder_ / "favorites.json").Load().size(), 4u);
}

TEST_F(FavoritesDialogTest, FoundInstrumentsGoToEitherListOnce) {
    // The gateway must know its answers before the search starts. The second one is a stock named
    // ES on purpose: it clashes with the future of that symbol.
    fake_.SetSymbolSamples({{Sample("VCQA", "STK", "NASDAQ"), {}}, {Sample("ES", "STK", "NYSE"), {}}});
    fake_.SetContractDetails({Stock("VCQA", "VC QUOTES A"), Stock("ES", "EVERSOURCE")});
    Connect();
    FavoritesDialog dialog(store_, quotes_, &ibkr_, "ES");
    QSignalSpy changed(&dialog, &FavoritesDialog::FavoritesChanged);
    EXPECT_TRUE(dialog.Status()->text().isEmpty());
    dialog.Query()->setText(QStringLiteral("vcqa"));
    dialog.SearchButton()->click();
    // No events are processed between the click and these checks, so they see the search still
    // under way, with the button off against a second one.
    EXPECT_TRUE(dialog.Searching());
    EXPECT_FALSE(dialog.SearchButton()->isEnabled());
    EXPECT_EQ(dialog.Status()->text().toStdString(), "Buscando «vcqa» en IBKR…");
    ASSERT_TRUE(Searched(dialog));
    EXPECT_TRUE(dialog.SearchButton()->isEnabled());
    ASSERT_EQ(dialog.Results().size(), 2u);
    EXPECT_EQ(dialog.Status()->text().toStdString(), "2 resultado(s).");
    EXPECT_EQ(dialog.ResultsList()->item(0)->text().toStdString(), dialog.Results()[0].Label());
    // Results alone do not enable the button; a row has to be selected first.
    EXPECT_FALSE(dialog.AddFavoriteButton()->isEnabled());

    // A stock whose symbol is a registered future is refused.
    dialog.ResultsList()->setCurrentRow(1);
    ASSERT_TRUE(dialog.AddWatchlistButton()->isEnabled());
    dialog.AddWatchlistButton()->click();
    EXPECT_EQ(dialog.Status()->text().toStdString(), "Ya existe otro activo con el símbolo ES: no se puede añadir.");

    dialog.ResultsList()->setCurrentRow(0);
    dialog.AddWatchlistButton()->click();
    EXPECT_EQ(Tags(dialog.WatchlistList()).back(), "VCQA");
    // The service's published watchlist is already up to date when the click returns, so no wait
    // is needed. FavoritesChanged stays silent, since only the favourites raise it.
    EXPECT_EQ(quotes_.Published()->Watchlist.back().Symbol, "VCQA");
    EXPECT_EQ(changed.count(), 0);
    dialog.ResultsList()->setCurrentRow(0);
    dialog.AddFavoriteButton()->click();
    // The row is selected again before each click, so the test does not depend on the selection
    // outliving an addition.
    dialog.ResultsList()->setCurrentRow(0);
    dialog.AddFavoriteButton()->click();  // already a favourite: no second entry, still a change
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(Tags(dialog.FavoritesList()), (std::vector<std::string>{"ES", "NQ", "GC", "CL", "VCQA"}));
}

}  // namespace favorites_dialog_test
