// The chart window's header: the symbol box of the favourites, the ticker box and the favourites
// dialog.

#include <algorithm>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

#include "App/Window/ChartWindow.h"
#include "App/Gamma/GammaRegimeBadge.h"
#include "App/Widgets/FittedText.h"
#include "App/Panel/FavoritesDialog.h"
#include "App/Window/TickerBox.h"
#include "Core/Common/DataFolder.h"
#include "Core/Market/Instruments.h"
#include "Core/Quotes/FavoritesStore.h"
#include "Ibkr/QuotesService.h"

namespace vc::app {

// With a quotes service its store is used, so favourites are shared with it; otherwise the window
// creates a store of its own on first use and keeps it. The reference is borrowed from whichever
// owns it.
core::quotes::FavoritesStore& ChartWindow::Favorites() {
    if (inputs_.Quotes) return inputs_.Quotes->Store();
    if (!ownFavorites_) {
        // In the per-user data folder, never a folder other users share.
        const std::filesystem::path folder = inputs_.DataFolder.value_or(core::common::DataFolder::Root());
        ownFavorites_ = std::make_unique<core::quotes::FavoritesStore>(folder / core::quotes::FavoritesStore::FileName);
    }
    return *ownFavorites_;
}

// Keeps the order of the favourites and adds the current symbol at the end if it is not among
// them: favourites ES and NQ with CL current give ES, NQ, CL. The box can therefore always select
// the current instrument.
std::vector<std::string> ChartWindow::SymbolChoices(const std::string& current) {
    std::vector<std::string> symbols;
    for (const auto& instrument : Favorites().Favorites()) symbols.push_back(instrument.Symbol);
    if (std::find(symbols.begin(), symbols.end(), current) == symbols.end()) symbols.push_back(current);
    return symbols;
}

void ChartWindow::FillSymbolBox(const std::vector<std::string>& symbols, const std::string& selected) {
    // Clearing, adding and selecting all emit currentIndexChanged. While this flag is set the
    // handler ignores them, so a refill does not change the instrument.
    fillingSymbols_ = true;
    symbolBox_->clear();
    // Kept in a local for the whole loop because the iterators below point into this map.
    const auto all = core::market::Instruments::All();
    for (const std::string& symbol : symbols) {
        const auto known = all->find(symbol);
        const std::string label = known == all->end() ? symbol : symbol + " · " + known->second.Description;
        // The visible label may carry a description, so the bare symbol goes in as item data;
        // selection and lookup use that data, not the label.
        symbolBox_->addItem(QString::fromStdString(label), QString::fromStdString(symbol));
    }
    symbolBox_->setCurrentIndex(symbolBox_->findData(QString::fromStdString(selected)));
    fillingSymbols_ = false;
}

void ChartWindow::RefreshSymbolChoices() { FillSymbolBox(SymbolChoices(instrument_.Symbol), instrument_.Symbol); }

// Changes instrument by way of the box. The refill selects the current symbol silently, then the
// last line, outside the guard, moves the index and the signal handler calls ChangeInstrument. If
// the symbol is already current the index does not move and nothing happens. Unknown symbols are
// ignored.
void ChartWindow::ShowSymbol(const std::string& symbol) {
    if (!core::market::Instruments::Find(symbol)) return;
    std::vector<std::string> symbols = SymbolChoices(instrument_.Symbol);
    if (std::find(symbols.begin(), symbols.end(), symbol) == symbols.end()) symbols.push_back(symbol);
    FillSymbolBox(symbols, instrument_.Symbol);
    symbolBox_->setCurrentIndex(symbolBox_->findData(QString::fromStdString(symbol)));
}

void ChartWindow::OpenFavorites() {
    if (!inputs_.Quotes) return;
    panel::FavoritesDialog dialog(Favorites(), *inputs_.Quotes, inputs_.Ibkr, instrument_.Symbol, this);
    // exec() blocks until the dialog closes, but this runs during it, so the box behind follows
    // each change at once.
    connect(&dialog, &panel::FavoritesDialog::FavoritesChanged, this, [this] { RefreshSymbolChoices(); });
    dialog.exec();
}

// Needs notice_ and regimeBadge_ to exist already. The header is returned without a parent, so the
// caller must place it in a layout or own it.
QWidget* ChartWindow::BuildSymbolHeader() {
    auto* header = new QWidget;
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(12);
    auto* labelled = new QWidget;
    auto* labelledLayout = new QHBoxLayout(labelled);
    labelledLayout->setContentsMargins(0, 0, 0, 0);
    labelledLayout->setSpacing(8);
    labelledLayout->addWidget(new QLabel(QStringLiteral("Activo")), 0, Qt::AlignVCenter);
    symbolBox_ = new QComboBox;
    symbolBox_->setObjectName(QStringLiteral("symbolBox"));
    symbolBox_->setMinimumWidth(200);
    labelledLayout->addWidget(symbolBox_);
    RefreshSymbolChoices();
    connect(symbolBox_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        // An index of -1 means that nothing is selected, so there is no symbol to change to.
        if (fillingSymbols_ || index < 0) return;
        ChangeInstrument(symbolBox_->itemData(index).toString().toStdString());
    });
    TickerBox::Hooks hooks;
    hooks.ShowSymbol = [this](const std::string& symbol) { ShowSymbol(symbol); };
    hooks.Notice = [this](const QString& text, int seconds) { ShowNotice(text, seconds); };
    hooks.Ibkr = inputs_.Ibkr;
    tickerBox_ = new TickerBox(std::move(hooks));
    layout->addWidget(labelled);
    layout->addWidget(tickerBox_);
    // The notice in the room left, of the row's height whatever its text: nothing the program
    // tells moves a control. The regime badge at the right end.
    layout->addWidget(notice_, 1);
    layout->addWidget(regimeBadge_, 0, Qt::AlignVCenter);
    return header;
}

}  // namespace vc::app
