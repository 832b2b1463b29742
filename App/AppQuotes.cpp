// The application's watchlist quotes and favourites.

#include "App/App.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Panel/IbkrConnectionView.h"
#include "App/Panel/QtUiDispatcher.h"
#include "Core/Quotes/FavoritesStore.h"
#include "Ibkr/QuotesService.h"

namespace vc::app {

// Created on the first call and kept, so every caller gets the same store; the reference stays
// good while favorites_ holds it.
core::quotes::FavoritesStore& App::Favorites() {
    if (!favorites_)
        favorites_ = std::make_unique<core::quotes::FavoritesStore>(dataFolder_ / core::quotes::FavoritesStore::FileName);
    return *favorites_;
}

ibkr::QuotesService& App::Quotes() {
    // The service keeps working through the connection view it is handed, so the view is built
    // first and must outlive it.
    if (!quotes_) {
        quotesConnection_ = std::make_unique<panel::IbkrConnectionView>(Ibkr());
        quotes_ = std::make_unique<ibkr::QuotesService>(*quotesConnection_, Favorites(),
                                                       std::make_unique<panel::QtUiDispatcher>());
    }
    return *quotes_;
}

}  // namespace vc::app
