// The chart window's header: the symbol box of the favourites and the ticker box, in a window
// without the application's quotes service.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include "App/Window/ChartWindow.h"
#include "App/Panel/FavoritesDialog.h"
#include "App/Window/TickerBox.h"
#include "Core/Quotes/FavoritesStore.h"
#include "Support/FileText.h"
#include "Support/MenuEntries.h"
#include "Support/Pictures.h"
#include "Support/TempFolder.h"
#include "Support/ThemedApplication.h"

namespace chart_window_ticker_test {

using vc::app::ChartWindow;

// Reads the items' data, the bare symbols, because the visible text also carries the description.
std::vector<std::string> Items(const QComboBox* box) {
    std::vector<std::string> out;
    for (int i = 0; i < box->count(); ++i) out.push_back(box->itemData(i).toString().toStdString());
    return out;
}

// Opening is a separate step so that a test can write files into the data folder before the window
// reads them. The window is held by a bare pointer and deletes itself once closed.
class ChartWindowTickerTest : public ::testing::Test {
protected:
    void Open() {
        ChartWindow::Inputs inputs;
        inputs.DataFolder = folder_.Path();
        inputs.Symbol = "ES";
        inputs.SimulationSeed = 7;
        window_ = new ChartWindow(std::move(inputs));
        window_->resize(1280, 700);
        window_->show();
    }
    ~ChartWindowTickerTest() override {
        if (window_) window_->CloseConfirmed();
        // No event loop runs here, so the deletion that closing posted is delivered by hand, while
        // the temporary folder still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    vc::test::TempFolder folder_;
    ChartWindow* window_ = nullptr;
};

TEST_F(ChartWindowTickerTest, TheFavouritesComeFromTheDataFolderAndTheCurrentSymbolIsAdded) {
    vc::test::WriteAll(folder_ / "favorites.json", R"({"favorites": ["CL", "GC"]})");
    Open();
    // ES is not among the stored favourites, so it is appended after them as the window's current
    // symbol.
    EXPECT_EQ(Items(window_->SymbolBox()), (std::vector<std::string>{"CL", "GC", "ES"}));
    EXPECT_EQ(window_->SymbolBox()->currentText().toStdString(),
              "ES · " + vc::core::market::Instruments::Get("ES").Description);
    EXPECT_EQ(window_->SymbolBox()->minimumWidth(), 200);
    // Without a quotes service there is no favourites dialog.
    EXPECT_EQ(vc::test::MenuEntry(*window_, {}, QStringLiteral("Activos favoritos…")), nullptr);
    window_->OpenFavorites();
    EXPECT_EQ(window_->findChild<vc::app::panel::FavoritesDialog*>(), nullptr);

    // Written where the window reads them: the data folder.
    ASSERT_TRUE(window_->Favorites().AddFavorite(vc::core::market::Instruments::Get("NQ")));
    window_->RefreshSymbolChoices();
    // NQ joins the stored favourites and ES stays last, still only as the current symbol.
    EXPECT_EQ(Items(window_->SymbolBox()), (std::vector<std::string>{"CL", "GC", "NQ", "ES"}));
    // A second store reads the file back: three favourites, CL, GC and NQ, so showing ES did not
    // save it.
    EXPECT_EQ(vc::core::quotes::FavoritesStore(folder_ / "favorites.json").Favorites().size(), 3u);
}

TEST_F(ChartWindowTickerTest, ShowingASymbolSelectsItAndChangesTheInstrument) {
    Open();
    window_->ShowSymbol("ZZQX");  // unknown: nothing
    EXPECT_EQ(window_->Instrument().Symbol, "ES");
    // With no favourites file in the folder the box holds these four defaults; the unknown symbol
    // added nothing.
    EXPECT_EQ(Items(window_->SymbolBox()), (std::vector<std::string>{"ES", "NQ", "GC", "CL"}));

    window_->ShowSymbol("MBT");
    EXPECT_EQ(window_->Instrument().Symbol, "MBT");
    // MBT is known but no favourite, so it is appended for as long as it is shown.
    EXPECT_EQ(Items(window_->SymbolBox()), (std::vector<std::string>{"ES", "NQ", "GC", "CL", "MBT"}));

    QLineEdit* ticker = window_->Ticker()->Text();
    // The blanks and lower case are deliberate: " cl " has to be read as CL.
    ticker->setText(QStringLiteral(" cl "));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the results can be checked without pumping.
    QApplication::sendEvent(ticker, &enter);
    EXPECT_EQ(window_->Instrument().Symbol, "CL");
    EXPECT_TRUE(ticker->text().isEmpty());
    EXPECT_EQ(window_->SymbolBox()->currentData().toString(), QStringLiteral("CL"));
}

TEST_F(ChartWindowTickerTest, HeaderPicture) {
    vc::test::ThemedApplication theme;
    Open();
    // Lets the pending layout and paint events run before the picture is taken and positions are
    // read.
    QApplication::processEvents();
    const QImage shot = window_->grab(QRect(0, 0, window_->width(), 90)).toImage();
    vc::test::KeepPicture(shot, "chart-window-header.png");
    // Both positions are mapped to the window, which makes them comparable whatever widgets the
    // boxes sit in.
    const QPoint box = window_->SymbolBox()->mapTo(window_, QPoint(0, 0));
    const QPoint ticker = window_->Ticker()->mapTo(window_, QPoint(0, 0));
    // The right edge of the symbol box must lie left of the ticker box, so the two do not overlap.
    EXPECT_LT(box.x() + window_->SymbolBox()->width(), ticker.x());
    EXPECT_LT(ticker.y(), 90);
}

}  // namespace chart_window_ticker_test
