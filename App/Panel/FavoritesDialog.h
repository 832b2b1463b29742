#pragma once
// The modal window in which the trader searches futures and stocks at Interactive Brokers and
// keeps two lists: the favourites (the chart window's symbol drop-down) and the watchlist (the
// quotes of the left panel). The search runs on the worker pool; everything else on the UI thread.

#include <string>
#include <vector>

#include <QDialog>

#include "Core/Quotes/AssetMatch.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vc::core::quotes {
class FavoritesStore;
}
namespace vc::ibkr {
class QuotesService;
}
namespace vc::app::connections {
class IbkrConnection;
}

namespace vc::app::panel {

class FavoritesDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* NotConnectedText = "Para buscar hace falta estar conectado a IBKR.";
    static constexpr const char* NoResultsText = "Sin resultados para ese ticker.";
    static constexpr const char* CannotRemoveText = "No se puede quitar el activo que estás viendo ni el último favorito";

    // `connection` may be null.
    FavoritesDialog(core::quotes::FavoritesStore& favorites, ibkr::QuotesService& quotes,
                    connections::IbkrConnection* connection, std::string currentSymbol, QWidget* parent = nullptr);
    ~FavoritesDialog() override;

    void RefreshLists();
    void SearchAsync();
    // To the favourites, or else to the watchlist.
    void AddSelected(bool toFavorites);

    bool Searching() const noexcept { return searching_; }
    const std::vector<core::quotes::AssetMatch>& Results() const noexcept { return results_; }
    QLineEdit* Query() const noexcept { return query_; }
    QPushButton* SearchButton() const noexcept { return search_; }
    QLabel* Status() const noexcept { return status_; }
    QListWidget* ResultsList() const noexcept { return resultsList_; }
    QListWidget* FavoritesList() const noexcept { return favoritesList_; }
    QListWidget* WatchlistList() const noexcept { return watchlistList_; }
    QPushButton* AddFavoriteButton() const noexcept { return addFavorite_; }
    QPushButton* AddWatchlistButton() const noexcept { return addWatchlist_; }
    QPushButton* RemoveFavoriteButton() const noexcept { return removeFavorite_; }
    QPushButton* RemoveWatchlistButton() const noexcept { return removeWatchlist_; }

Q_SIGNALS:
    void FavoritesChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RefreshRemoveFavorite();
    void SearchFinished(std::vector<core::quotes::AssetMatch> matches, std::string error);

    core::quotes::FavoritesStore& favorites_;
    ibkr::QuotesService& quotes_;
    connections::IbkrConnection* connection_;
    const std::string currentSymbol_;
    std::vector<core::quotes::AssetMatch> results_;
    bool searching_ = false;

    QLineEdit* query_ = nullptr;
    QPushButton* search_ = nullptr;
    QLabel* status_ = nullptr;
    QListWidget* resultsList_ = nullptr;
    QPushButton* addFavorite_ = nullptr;
    QPushButton* addWatchlist_ = nullptr;
    QListWidget* favoritesList_ = nullptr;
    QPushButton* removeFavorite_ = nullptr;
    QListWidget* watchlistList_ = nullptr;
    QPushButton* removeWatchlist_ = nullptr;
};

}  // namespace vc::app::panel
