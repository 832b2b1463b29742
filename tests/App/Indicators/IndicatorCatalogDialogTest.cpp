/*
 * Checks the indicator catalogue dialog and the helpers behind it: the entries made from a list of
 * active indicators, their categories and descriptions, the text search, and the add buttons. The
 * tests that need a dialog build it from the default list and drive it through its own widgets,
 * typing in the search box or clicking a card's button, and then read the cards back. Adding goes
 * out through a callback that changes the test's own list and returns the new count, which the
 * card then shows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "App/Widgets/ButtonIcons.h"
#include "App/Indicators/CatalogFilter.h"
#include "App/Indicators/IndicatorCatalogDialog.h"
#include "App/Indicators/IndicatorDescriptions.h"
#include "Core/Indicators/Framework/ActiveIndicators.h"
#include "Support/Pictures.h"

namespace indicator_catalog_dialog_test {

using vc::app::indicators::CatalogFilter;
using vc::app::indicators::IndicatorCatalogDialog;
using vc::app::indicators::IndicatorDescriptions;
using vc::core::indicators::ActiveIndicators;

std::vector<std::string> VisibleKeys(const IndicatorCatalogDialog& dialog) {
    std::vector<std::string> keys;
    // Reads the card's own hidden flag. isVisible would be false for every card as long as the
    // dialog itself is not shown, which is so in the search test.
    for (const auto& card : dialog.Cards())
        if (!card.Box->isHidden()) keys.push_back(card.Entry.Key);
    return keys;
}

TEST(IndicatorCatalogDialogTest, EveryCatalogueIndicatorHasACategoryAndADescription) {
    const auto entries = IndicatorCatalogDialog::EntriesFor(ActiveIndicators::Defaults());
    // A fixed count, repeated at the end of the search test: a change in the number of default
    // entries has to be made in both places.
    EXPECT_EQ(entries.size(), 32u);
    for (const auto& e : entries) {
        SCOPED_TRACE(e.Key);
        // An unknown key falls back to "Otros", whose position is -1, so a position of 0 or more
        // proves that the entry has a listed category.
        EXPECT_GE(IndicatorDescriptions::CategoryPosition(e.Category), 0);
        EXPECT_FALSE(e.Detail.empty());
    }
    EXPECT_EQ(IndicatorDescriptions::CategoryOf("nope"), "Otros");
    EXPECT_EQ(IndicatorDescriptions::CategoryPosition("Otros"), -1);
    EXPECT_EQ(IndicatorDescriptions::DescriptionOf("nope"), "");
}

TEST(IndicatorCatalogDialogTest, SearchIgnoresAccentsAndCaseAndNeedsEveryTerm) {
    EXPECT_EQ(CatalogFilter::WithoutAccents(QStringLiteral("Órdenes móvil ñandú")), QStringLiteral("Ordenes movil nandu"));
    // Terms splits at runs of spaces and takes off accents but keeps the case, so case has to be
    // ignored later, when a term is compared.
    EXPECT_EQ(CatalogFilter::Terms(QStringLiteral("  media   MÓVIL ")), (QStringList{"media", "MOVIL"}));

    IndicatorCatalogDialog dialog(IndicatorCatalogDialog::EntriesFor(ActiveIndicators::Defaults()), nullptr, nullptr);
    struct SearchCase {
        const char* Search;
        std::vector<std::string> MustShow;
        std::vector<std::string> MustHide;
    };
    // Terms may stand in either order, but each one has to match: "movil exponencial" must leave
    // "sma" out. Other rows find cards by words without their accents, by category, and by typing
    // the key.
    const std::vector<SearchCase> cases = {
        {"", {"ema", "vwap", "bar_timer"}, {}},
        {"movil exponencial", {"ema"}, {"sma", "vwap"}},
        {"MÓVIL EXPONENCIAL", {"ema"}, {"sma"}},
        {"exponencial móvil", {"ema"}, {"sma"}},
        {"flujo de ordenes", {"absorption", "big_trades", "stacked"}, {"ema", "rsi"}},
        {"osciladores", {"rsi", "macd"}, {"ema"}},
        {"big_trades", {"big_trades"}, {"ema"}},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.Search);
        // The filter runs within setText, so the cards can be read straight away without an event
        // loop.
        dialog.SearchBox()->setText(QString::fromUtf8(c.Search));
        const auto shown = VisibleKeys(dialog);
        for (const auto& key : c.MustShow) EXPECT_NE(std::find(shown.begin(), shown.end(), key), shown.end()) << key;
        for (const auto& key : c.MustHide) EXPECT_EQ(std::find(shown.begin(), shown.end(), key), shown.end()) << key;
        EXPECT_TRUE(dialog.NoMatch()->isHidden());
    }
    dialog.SearchBox()->setText(QStringLiteral("zzz nada"));
    EXPECT_TRUE(VisibleKeys(dialog).empty());
    EXPECT_FALSE(dialog.NoMatch()->isHidden());
    EXPECT_EQ(dialog.NoMatch()->text(), QStringLiteral("Ningún indicador coincide con la búsqueda."));
    dialog.SearchBox()->clear();
    EXPECT_EQ(VisibleKeys(dialog).size(), 32u);
    EXPECT_TRUE(dialog.NoMatch()->isHidden());
}

TEST(IndicatorCatalogDialogTest, CardsAreOrderedByCategoryAndAddsUpdateTheirButtons) {
    ActiveIndicators list = ActiveIndicators::Defaults();
    IndicatorCatalogDialog dialog(IndicatorCatalogDialog::EntriesFor(list),
                                  [&list](const std::string& key) {
                                      // Add returns a new list, so it has to be assigned back. The
                                      // count returned next is the one the card displays.
                                      list = list.Add(key);
                                      return list.Count(key);
                                  },
                                  nullptr);
    // Positions may repeat but not fall: 0, 0, 1 passes, while 0, 1, 0 fails at the third card.
    int last = -1;
    for (const auto& card : dialog.Cards()) {
        const int position = IndicatorDescriptions::CategoryPosition(card.Entry.Category);
        EXPECT_GE(position, last) << card.Entry.Key;
        last = position;
    }

    const auto* crt = dialog.CardOf("crt");
    ASSERT_NE(crt, nullptr);
    ASSERT_TRUE(crt->Entry.OnlyOne);
    EXPECT_EQ(crt->Count, 0);
    EXPECT_EQ(crt->Add->text(), QStringLiteral("Añadir"));
    // The same card pointer is read before and after the click, so the dialog has to update the
    // card in place.
    crt->Add->click();
    EXPECT_EQ(list.Count("crt"), 1);
    EXPECT_EQ(crt->Add->text(), QStringLiteral("Ya añadido"));
    EXPECT_FALSE(crt->Add->isEnabled());
    EXPECT_EQ(crt->CountText->text(), QStringLiteral("En el gráfico: 1"));

    const auto* ema = dialog.CardOf("ema");
    ASSERT_NE(ema, nullptr);
    // An indicator without the one-only limit keeps its button enabled, and two clicks count as
    // two.
    ema->Add->click();
    ema->Add->click();
    EXPECT_EQ(ema->Add->text(), QStringLiteral("Añadir otro"));
    EXPECT_TRUE(ema->Add->isEnabled());
    EXPECT_EQ(ema->CountText->text(), QStringLiteral("En el gráfico: 2"));

    dialog.show();
    dialog.SearchBox()->setText(QStringLiteral("medias"));
    vc::test::KeepPicture(dialog.grab().toImage(), "indicator_catalog.png");
}

}  // namespace indicator_catalog_dialog_test
