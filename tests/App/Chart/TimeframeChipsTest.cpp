#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>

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
    for (const auto* t : Timeframes::Table)
        if (std::find(shown.begin(), shown.end(), t) == shown.end()) addable.push_back(t);
    chips.Show(shown, current, addable);
}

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
    ShowStored(chips, "M1,H1", Timeframes::M5);
    QSignalSpy chosen(&chips, &TimeframeChips::Chosen);
    QSignalSpy removed(&chips, &TimeframeChips::RemoveRequested);
    QSignalSpy added(&chips, &TimeframeChips::AddRequested);
    chips.Chips()[2]->click();
    chips.RemoveMenuOf(chips.Chips()[0])->actions()[0]->trigger();
    EXPECT_EQ(chips.RemoveMenuOf(chips.Chips()[0])->actions()[0]->text(), QStringLiteral("Quitar M1 de la barra"));
    chips.AddMenu()->actions()[0]->trigger();
    EXPECT_EQ(chosen[0][0].toString(), QStringLiteral("H1"));
    EXPECT_EQ(removed[0][0].toString(), QStringLiteral("M1"));
    EXPECT_EQ(added[0][0].toString(), QStringLiteral("M2"));
    EXPECT_EQ(chips.Chips()[1]->toolTip(), QStringLiteral("Temporalidad actual (M5)"));
    EXPECT_EQ(chips.Chips()[2]->toolTip(), QStringLiteral("Cambiar a H1"));

    std::string all;
    for (const auto* t : Timeframes::Table) all += std::string(t->Code) + ",";
    ShowStored(chips, all, Timeframes::M5);
    EXPECT_EQ(chips.Chips().size(), Timeframes::Table.size());
    EXPECT_FALSE(chips.AddButton()->isEnabled());
}

TEST(TimeframeChipsTest, AutoAsksForTheOppositeAndChangesOnlyWhenShown) {
    AutoFollowButton button;
    EXPECT_TRUE(button.IsOn());
    QSignalSpy toggled(&button, &AutoFollowButton::Toggled);
    button.click();
    ASSERT_EQ(toggled.count(), 1);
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
    QCoreApplication::processEvents();
    EXPECT_LE(chips->width(), 120);
    int right = 0;
    for (auto* chip : chips->Chips()) {
        EXPECT_GE(chip->width(), 46) << chip->text().toStdString();
        EXPECT_GE(chip->x(), right) << chip->text().toStdString();  // never over the chip before it
        right = chip->x() + chip->width();
    }
}

}  // namespace timeframe_chips_test
