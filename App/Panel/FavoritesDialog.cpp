/*
 * Lets the trader look up instruments at the broker and edit two lists, the favourites held by
 * FavoritesStore and the watchlist held by QuotesService. A search runs as a coroutine on the
 * shared worker pool and comes back to the UI thread through a queued call to SearchFinished,
 * which fills results_ and the visible list in the same order. AddSelected depends on that order
 * to turn a row into an instrument. After a successful change RefreshLists rebuilds both lists
 * from their owners, and searching_ admits one search at a time.
 */
#include "App/Panel/FavoritesDialog.h"

#include <exception>
#include <optional>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>

#include <boost/asio/co_spawn.hpp>

#include "App/Connections/IbkrConnection.h"
#include "App/Dialogs/DialogKit.h"
#include "App/Utf8.h"
#include "Core/Common/Text.h"
#include "Core/Common/WorkerPool.h"
#include "Core/Quotes/FavoritesStore.h"
#include "Core/Quotes/QuotesSnapshot.h"
#include "Ibkr/AssetSearcher.h"
#include "Ibkr/QuotesService.h"
#include "Core/Common/Errors.h"

namespace vc::app::panel {

namespace {

constexpr const char* SearchIcon = "M7,2.5 A4.5,4.5 0 1 0 7,11.5 A4.5,4.5 0 1 0 7,2.5 Z M10.3,10.3 L14,14";
constexpr const char* StarIcon =
    "M8,2 L9.9,6 L14.2,6.5 L11,9.4 L11.9,13.7 L8,11.5 L4.1,13.7 L5,9.4 L1.8,6.5 L6.1,6 Z";
constexpr const char* ListPlusIcon = "M2.5,4 H9 M2.5,8 H9 M2.5,12 H7 M12,9 V15 M9,12 H15";
constexpr const char* ListMinusIcon = "M2.5,4 H9 M2.5,8 H9 M2.5,12 H7 M9,12 H15";
constexpr const char* MinusIcon = "M3,8 H13";

QListWidget* List(int minimum, int maximum) {
    auto* list = new QListWidget;
    list->setMinimumHeight(minimum);
    list->setMaximumHeight(maximum);
    return list;
}

// A row of buttons, 12 apart, to the right.
QWidget* Row(const std::vector<QWidget*>& buttons) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // The stretch comes first and takes the spare width, which pushes the buttons to the right
    // edge.
    layout->addStretch(1);
    for (QWidget* b : buttons) layout->addWidget(b);
    return row;
}

void Fill(QListWidget* list, const std::vector<core::market::Instrument>& instruments) {
    // Rebuilding drops the selection, which is why RefreshLists sets both remove buttons again
    // after filling.
    list->clear();
    for (const auto& instrument : instruments) {
        auto* item = new QListWidgetItem(Q(instrument.Symbol) + QStringLiteral(" · ") + Q(instrument.Description));
        // The bare symbol travels in UserRole, so SymbolOf need not cut it out of the visible
        // text.
        item->setData(Qt::UserRole, Q(instrument.Symbol));
        list->addItem(item);
    }
}

std::optional<std::string> SymbolOf(const QListWidget* list) {
    const QListWidgetItem* item = list->currentItem();
    // Qt tracks the current item apart from the selection, so an item can be current without being
    // highlighted. Requiring both keeps a removal from acting on a row the user does not see as
    // selected.
    if (!item || !item->isSelected()) return std::nullopt;
    const QVariant tag = item->data(Qt::UserRole);
    if (tag.typeId() != QMetaType::QString) return std::nullopt;
    return tag.toString().toStdString();
}

// A null connection counts as not connected, so a true result also means the pointer can be
// dereferenced.
bool Connected(const connections::IbkrConnection* connection) {
    return connection && connection->State() == ibkr::TwsConnectionState::Connected;
}

}  // namespace

FavoritesDialog::FavoritesDialog(core::quotes::FavoritesStore& favorites, ibkr::QuotesService& quotes,
                                 connections::IbkrConnection* connection, std::string currentSymbol, QWidget* parent)
    : QDialog(parent), favorites_(favorites), quotes_(quotes), connection_(connection),
      currentSymbol_(std::move(currentSymbol)) {
    setWindowTitle(QStringLiteral("Activos favoritos"));
    resize(760, 860);

    query_ = new QLineEdit;
    query_->setPlaceholderText(QStringLiteral("Ticker, por ejemplo TSLA, MSFT, CL, RTY…"));
    query_->setMinimumWidth(320);
    // The filter sees the field's key presses before the field does, which lets Enter start a
    // search.
    query_->installEventFilter(this);
    search_ = DialogKit::Action(QStringLiteral("Buscar"), QString::fromLatin1(SearchIcon), true, 110);
    status_ = new QLabel;
    status_->setWordWrap(true);
    status_->setStyleSheet(QStringLiteral("color: rgb(128, 128, 128);"));
    resultsList_ = List(90, 200);
    addFavorite_ = DialogKit::Action(QStringLiteral("Añadir a favoritos"), QString::fromLatin1(StarIcon), false, 190);
    addWatchlist_ = DialogKit::Action(QStringLiteral("Añadir a la lista de seguimiento"),
                                      QString::fromLatin1(ListPlusIcon), false, 250);
    favoritesList_ = List(90, 180);
    removeFavorite_ = DialogKit::Action(QStringLiteral("Quitar de favoritos"), QString::fromLatin1(MinusIcon), false, 190);
    watchlistList_ = List(90, 180);
    removeWatchlist_ = DialogKit::Action(QStringLiteral("Quitar de la lista de seguimiento"),
                                         QString::fromLatin1(ListMinusIcon), false, 250);
    QPushButton* close =
        DialogKit::Action(QStringLiteral("Cerrar"), QString::fromLatin1(DialogKit::CloseIcon.data()), true, 112);

    auto* searchRow = new QWidget;
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->setSpacing(12);
    searchLayout->addWidget(query_, 1);
    searchLayout->addWidget(search_);

    QWidget* page = DialogKit::Page({
        DialogKit::Section(QString::fromLatin1(SearchIcon), QStringLiteral("Buscar futuro o acción en IBKR"),
                           DialogKit::Blue, {searchRow, status_, resultsList_, Row({addWatchlist_, addFavorite_})}),
        DialogKit::Section(QString::fromLatin1(StarIcon), QStringLiteral("Favoritos (los del desplegable)"),
                           DialogKit::Amber, {favoritesList_, Row({removeFavorite_})}),
        DialogKit::Section(QString::fromLatin1(ListPlusIcon),
                           QStringLiteral("Lista de seguimiento (cotizaciones del panel izquierdo)"), DialogKit::Teal,
                           {watchlistList_, Row({removeWatchlist_})}),
    });
    DialogKit::Frame(this, QString::fromLatin1(StarIcon), QStringLiteral("Activos favoritos"),
                     QStringLiteral("Busca futuros y acciones en IBKR y gestiona tus listas"), DialogKit::Amber, page,
                     nullptr, {close});
    // Centres over the top-level window, as `parent` may be a widget inside it. At the 760 by 860
    // set above, a host centred on (960, 540) puts the corner at (960 - 380, 540 - 430) = (580,
    // 110).
    if (parent) {
        const QRect host = parent->window()->frameGeometry();
        move(host.center() - QPoint(width() / 2, height() / 2));
    }

    // Nothing is selected yet; the selection handlers below enable these buttons.
    for (QPushButton* b : {addFavorite_, addWatchlist_, removeFavorite_, removeWatchlist_}) b->setEnabled(false);
    status_->setText(Connected(connection_) ? QString() : QString::fromUtf8(NotConnectedText));

    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(search_, &QPushButton::clicked, this, [this] { SearchAsync(); });
    connect(resultsList_, &QListWidget::itemSelectionChanged, this, [this] {
        const bool selected = !resultsList_->selectedItems().isEmpty();
        addFavorite_->setEnabled(selected);
        addWatchlist_->setEnabled(selected);
    });
    connect(addFavorite_, &QPushButton::clicked, this, [this] { AddSelected(true); });
    connect(addWatchlist_, &QPushButton::clicked, this, [this] { AddSelected(false); });
    connect(favoritesList_, &QListWidget::itemSelectionChanged, this, [this] { RefreshRemoveFavorite(); });
    connect(removeFavorite_, &QPushButton::clicked, this, [this] {
        const auto symbol = SymbolOf(favoritesList_);
        // FavoritesChanged goes out only when the store reports a removal. The lists are rebuilt
        // in either case, so the view matches the store even if the symbol was already gone.
        if (symbol && favorites_.RemoveFavorite(*symbol)) Q_EMIT FavoritesChanged();
        RefreshLists();
    });
    connect(watchlistList_, &QListWidget::itemSelectionChanged, this,
            [this] { removeWatchlist_->setEnabled(!watchlistList_->selectedItems().isEmpty()); });
    connect(removeWatchlist_, &QPushButton::clicked, this, [this] {
        // FavoritesChanged covers the favourites alone, so a watchlist removal emits nothing here.
        if (const auto symbol = SymbolOf(watchlistList_)) quotes_.Remove(*symbol);
        RefreshLists();
    });
    RefreshLists();
}

FavoritesDialog::~FavoritesDialog() = default;

bool FavoritesDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == query_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Qt tells the main Return key from the keypad's Enter, so both are tested.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            SearchAsync();
            return true;  // not the dialog's default button
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FavoritesDialog::RefreshLists() {
    Fill(favoritesList_, favorites_.Favorites());
    // The pointer returned by Published lasts until the end of the statement, so the list stays
    // valid while Fill reads it.
    Fill(watchlistList_, quotes_.Published()->Watchlist);
    RefreshRemoveFavorite();
    removeWatchlist_->setEnabled(false);
}

void FavoritesDialog::RefreshRemoveFavorite() {
    const auto symbol = SymbolOf(favoritesList_);
    // A favourite can go only while another one remains and it is not the symbol the dialog was
    // opened with. With TSLA and CL listed and TSLA current, CL can be removed and TSLA cannot;
    // with CL alone, nothing can.
    const bool enabled = symbol && favoritesList_->count() > 1 && *symbol != currentSymbol_;
    removeFavorite_->setEnabled(enabled);
    // The reason is shown only when a selected favourite is barred; with nothing selected there is
    // nothing to explain.
    removeFavorite_->setToolTip(symbol && !enabled ? QString::fromUtf8(CannotRemoveText) : QString());
}

void FavoritesDialog::SearchAsync() {
    const std::string query(core::common::Text::Trim(query_->text().toStdString()));
    // A blank query or a search already under way is ignored without a message.
    if (query.empty() || searching_) return;
    if (!Connected(connection_)) {
        status_->setText(QString::fromUtf8(NotConnectedText));
        return;
    }
    searching_ = true;
    search_->setEnabled(false);
    // results_ keeps the earlier matches for now, but with no rows in the list the current row is
    // -1 and AddSelected does nothing.
    resultsList_->clear();
    status_->setText(QStringLiteral("Buscando «") + Q(query) + QStringLiteral("» en IBKR…"));
    // The dialog may be destroyed while the search runs; the QPointer then turns null and the
    // result is dropped.
    const QPointer<FavoritesDialog> self(this);
    boost::asio::co_spawn(
        core::common::WorkerPool::Shared(), ibkr::AssetSearcher::SearchAsync(connection_->Settings(), query),
        [self](std::exception_ptr failure, std::vector<core::quotes::AssetMatch> matches) {
            // This handler runs off the UI thread, so it touches no widget: it turns the failure
            // into text and passes the data on.
            std::string error = core::common::ExceptionMessage(failure);
            // SearchFinished takes an empty error as success, so a failure without a message needs
            // a text of its own.
            if (failure && error.empty()) error = "error desconocido";
            // The application object is the target because the dialog may no longer exist. `self`
            // is tested inside the queued call, on the UI thread where the dialog is also
            // destroyed, so it cannot vanish between the test and the use.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, matches = std::move(matches), error = std::move(error)]() mutable {
                    if (self) self->SearchFinished(std::move(matches), std::move(error));
                },
                Qt::QueuedConnection);
        });
}

void FavoritesDialog::SearchFinished(std::vector<core::quotes::AssetMatch> matches, std::string error) {
    if (error.empty()) {
        results_ = std::move(matches);
        // One row per match, in the order of results_; sorting or filtering the visible list would
        // break the lookup in AddSelected.
        for (const auto& match : results_) resultsList_->addItem(Q(match.Label()));
        status_->setText(results_.empty() ? QString::fromUtf8(NoResultsText)
                                          : QString::number(results_.size()) + QStringLiteral(" resultado(s)."));
    } else {
        status_->setText(QStringLiteral("No se pudo buscar: ") + Q(error));
    }
    // Reset after a success and after a failure alike; otherwise SearchAsync would keep returning
    // early.
    searching_ = false;
    search_->setEnabled(true);
}

void FavoritesDialog::AddSelected(bool toFavorites) {
    const int row = resultsList_->currentRow();
    // The row must exist, be highlighted and have a match behind it, since it is used as an index
    // into results_.
    if (row < 0 || !resultsList_->currentItem()->isSelected() || row >= static_cast<int>(results_.size())) return;
    const core::market::Instrument instrument = results_[static_cast<std::size_t>(row)].ToInstrument();
    // Either owner can refuse by returning false; the status line then names the symbol and the
    // lists stay as they are.
    const bool added = toFavorites ? favorites_.AddFavorite(instrument) : quotes_.Add(instrument);
    if (!added) {
        status_->setText(QStringLiteral("Ya existe otro activo con el símbolo ") + Q(instrument.Symbol) +
                         QStringLiteral(": no se puede añadir."));
        return;
    }
    // Emitted after the store has accepted the instrument, so a listener that reads the favourites
    // again finds it there.
    if (toFavorites) Q_EMIT FavoritesChanged();
    RefreshLists();
}

}  // namespace vc::app::panel
