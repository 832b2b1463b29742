/*
 * Tests the row of timeframe chips and the button that turns automatic following on or off.
 * ShowStored turns a stored text into a row, and Labels or the local seen() turns the row back
 * into text to compare. Neither widget changes its own state on a click: it raises a signal, and
 * the new state comes in through Show. The last two tests squeeze the row in a real layout and
 * check the places of its chips.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QWheelEvent>

#include "App/Chart/AutoFollowButton.h"
#include "App/Chart/TimeframeChips.h"
#include "Core/Market/Timeframes.h"
#include "Core/Settings/QuickTimeframes.h"

namespace timeframe_chips_test {

using vc::app::chart::AutoFollowButton;
using vc::app::chart::TimeframeChips;
using vc::core::market::Timeframe;
using vc::core::market::Timeframes;
using vc::core::settings::QuickTimeframes;

// Shows a row the way the window does: the resolved stored list, everything else addable.
void ShowStored(TimeframeChips& chips, const std::string& stored, const Timeframe& current) {
    const auto shown = QuickTimeframes::Resolve(stored, current);
    QuickTimeframes::List addable;
    // Walking the table keeps the addable ones in table order. The entries are compared by
    // address, so the shown list has to point into the same table.
    for (const auto* t : Timeframes::Table)
        if (std::find(shown.begin(), shown.end(), t) == shown.end()) addable.push_back(t);
    chips.Show(shown, current, addable);
}

// Gives the row as one text, for example "M1*,M5,H1*", where a star marks a chip that can be
// removed.
std::string Labels(const TimeframeChips& chips) {
    std::string text;
    for (auto* chip : chips.Chips()) {
        text += (text.empty() ? "" : ",") + chip->objectName().mid(5).toStdString();  // "chip_" + code
        if (chips.RemoveMenuOf(chip)) text += "*";  // has the remove menu
    }
    return text;
}

TEST(TimeframeChipsTest, RowsFromStoredListsInTableOrderWithTheirMenus) {
    struct ChipCase {
        const char* Stored;
        const Timeframe* Current;
        std::string Expected;
    };
    // The current timeframe is in each row and has no star. "H1,M1" on M5 comes out sorted with M5
    // put between them. W1 has no later classic timeframe, so D1 joins it instead. The unknown
    // "X9" is dropped, which leaves H1 the same kind of row as an empty text.
    const std::vector<ChipCase> cases = {
        {"", &Timeframes::M5, "M5,M15*"},  // the default list: the next classic timeframe
        {"", &Timeframes::W1, "D1*,W1"},
        {"H1,M1", &Timeframes::M5, "M1*,M5,H1*"},
        {"M5", &Timeframes::M5, "M5"},  // a lone chip has no menu
        {"X9", &Timeframes::H1, "H1,H4*"},
    };
    for (const ChipCase& c : cases) {
        SCOPED_TRACE(std::string(c.Stored) + " on " + std::string(c.Current->Code));
        TimeframeChips chips;
        ShowStored(chips, c.Stored, *c.Current);
        EXPECT_EQ(Labels(chips), c.Expected);
        EXPECT_TRUE(chips.AddButton()->isEnabled());
    }
}

TEST(TimeframeChipsTest, ChipsRaiseChoiceAddAndRemoveAndAFullRowDisablesPlus) {
    TimeframeChips chips;
    // The row is M1, M5, H1, so index 0 is M1, index 1 the current M5 and index 2 H1.
    ShowStored(chips, "M1,H1", Timeframes::M5);
    QSignalSpy chosen(&chips, &TimeframeChips::Chosen);
    QSignalSpy removed(&chips, &TimeframeChips::RemoveRequested);
    QSignalSpy added(&chips, &TimeframeChips::AddRequested);
    chips.Chips()[2]->click();
    chips.RemoveMenuOf(chips.Chips()[0])->actions()[0]->trigger();
    // The chip is still there after its removal was asked for: the row waits for the next Show.
    EXPECT_EQ(chips.RemoveMenuOf(chips.Chips()[0])->actions()[0]->text(), QStringLiteral("Quitar M1 de la barra"));
    chips.AddMenu()->actions()[0]->trigger();
    EXPECT_EQ(chosen[0][0].toString(), QStringLiteral("H1"));
    EXPECT_EQ(removed[0][0].toString(), QStringLiteral("M1"));
    // M1 is already shown, so the first entry of the menu is M2.
    EXPECT_EQ(added[0][0].toString(), QStringLiteral("M2"));
    EXPECT_EQ(chips.Chips()[1]->toolTip(), QStringLiteral("Temporalidad actual (M5)"));
    EXPECT_EQ(chips.Chips()[2]->toolTip(), QStringLiteral("Cambiar a H1"));

    std::string all;
    // The text ends with a comma, and the empty piece after it must not add a chip.
    for (const auto* t : Timeframes::Table) all += std::string(t->Code) + ",";
    ShowStored(chips, all, Timeframes::M5);
    EXPECT_EQ(chips.Chips().size(), Timeframes::Table.size());
    // With the whole table shown the addable list is empty, so there is nothing left for "+" to
    // offer.
    EXPECT_FALSE(chips.AddButton()->isEnabled());
}

TEST(TimeframeChipsTest, AutoAsksForTheOppositeAndChangesOnlyWhenShown) {
    AutoFollowButton button;
    EXPECT_TRUE(button.IsOn());
    QSignalSpy toggled(&button, &AutoFollowButton::Toggled);
    button.click();
    ASSERT_EQ(toggled.count(), 1);
    // The signal carries the wanted state, false, while the button itself still says on.
    // Show(false) is what switches it, and the next click then asks for true.
    EXPECT_FALSE(toggled[0][0].toBool());
    EXPECT_TRUE(button.IsOn());
    button.Show(false);
    EXPECT_TRUE(button.toolTip().startsWith(QStringLiteral("Auto desactivado")));
    button.click();
    EXPECT_TRUE(toggled[1][0].toBool());
}

TEST(TimeframeChipsTest, ARowNarrowerThanItsChipsCutsThemInsteadOfSqueezingThem) {
    QWidget header;
    auto* row = new QHBoxLayout(&header);
    auto* chips = new TimeframeChips();
    row->addWidget(chips);
    ShowStored(*chips, "M1,M5,M15,H1,H4", Timeframes::M5);
    header.resize(120, 40);
    header.show();
    // The layout gets its geometry while events are handled; before that the widths mean nothing.
    QCoreApplication::processEvents();
    EXPECT_LE(chips->width(), 120);
    int right = 0;
    for (auto* chip : chips->Chips()) {
        // Five chips of at least 46 px need 230 px or more, so they cannot fit in 120 and have to
        // be cut.
        EXPECT_GE(chip->width(), 46) << chip->text().toStdString();
        EXPECT_GE(chip->x(), right) << chip->text().toStdString();  // never over the chip before it
        right = chip->x() + chip->width();
    }
}

// A row narrower than its chips scrolls them whole between its arrows, "+" at its right end and
// the current chip in sight; the arrows and the wheel go one chip at a time, to either end.
TEST(TimeframeChipsTest, ANarrowRowScrollsWholeChipsAndKeepsPlusAndTheCurrentOneInSight) {
    QWidget header;
    auto* row = new QHBoxLayout(&header);
    row->setContentsMargins(0, 0, 0, 0);
    auto* chips = new TimeframeChips();
    row->addWidget(chips);
    row->addStretch(1);
    ShowStored(*chips, "M1,M5,M15,H1,H4", Timeframes::H1);
    // The width at which the whole row fits, and so the limit below which the arrows have to
    // appear.
    const int natural = chips->sizeHint().width();
    // The same row goes through all widths. The 240 pass leaves it scrolled to its start, so at
    // 150 it has to bring the current chip into sight again.
    for (const int width : {natural, 240, 150}) {
        SCOPED_TRACE(width);
        header.resize(width, 40);
        header.show();
        QCoreApplication::processEvents();
        const bool scrolls = width < natural;
        EXPECT_EQ(chips->BackButton()->isVisible(), scrolls);
        EXPECT_EQ(chips->ForwardButton()->isVisible(), scrolls);
        EXPECT_TRUE(chips->rect().contains(chips->AddButton()->geometry()));
        // Lists the visible chips and checks on the way that none is cut. The places are mapped to
        // the row's own coordinates, the ones ChipsView is compared in.
        const auto seen = [&] {
            std::string labels;
            for (QPushButton* chip : chips->Chips()) {
                if (!chip->isVisible()) continue;
                const QRect place(chip->mapTo(chips, QPoint(0, 0)), chip->size());
                EXPECT_TRUE(chips->ChipsView().contains(place)) << chip->text().toStdString() << " cut";
                labels += (labels.empty() ? "" : ",") + chip->text().toStdString();
            }
            return labels;
        };
        EXPECT_NE(seen().find("H1"), std::string::npos) << seen();  // the current one
        if (!scrolls) {
            EXPECT_EQ(seen(), "M1,M5,M15,H1,H4");
            continue;
        }
        std::string last;
        // Five steps are enough for five chips, and the limit ends the loop even if the arrow were
        // never disabled.
        for (int step = 0; step < 5 && chips->ForwardButton()->isEnabled(); ++step) chips->ForwardButton()->click();
        EXPECT_NE(seen().find("H4"), std::string::npos) << seen();
        last = seen();
        // An angle delta of +120 is one notch of a common mouse wheel, turned away from the user.
        QWheelEvent back(QPointF(10, 10), chips->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(chips, &back);
        EXPECT_NE(seen(), last) << "the wheel goes back one chip";
        for (int step = 0; step < 5 && chips->BackButton()->isEnabled(); ++step) chips->BackButton()->click();
        EXPECT_EQ(seen().rfind("M1", 0), 0u) << seen();
        EXPECT_FALSE(chips->BackButton()->isEnabled());
    }
}

}  // namespace timeframe_chips_test
