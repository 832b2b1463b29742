/*
 * Hands an indicator list to the legend, works its buttons as a user would, and checks the rows,
 * signals and styles that come out. The list goes in through SetActive and becomes rows when the
 * legend is expanded. A press on a row button raises a signal with the id of that row, and the
 * tests read those signals through spies. The add menu is fed separately, by a catalog callback.
 */
#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "App/Chart/IndicatorLegend.h"
#include "Core/Indicators/Framework/ActiveIndicators.h"

namespace indicator_legend_test {

using vc::app::chart::IndicatorLegend;
using vc::core::indicators::ActiveIndicators;

// Finds a row's button by its tooltip, which names the action. Gives nullptr when no button
// matches, so a caller that uses the result directly relies on the button being there.
QPushButton* ButtonIn(QWidget* row, const QString& tooltip) {
    for (auto* b : row->findChildren<QPushButton*>())
        if (b->toolTip() == tooltip) return b;
    return nullptr;
}

TEST(IndicatorLegendTest, StartsCollapsedAndTheHeaderShowsTheRows) {
    IndicatorLegend legend;
    legend.SetActive(ActiveIndicators::Defaults());
    legend.Rebuild();
    EXPECT_EQ(legend.Arrow()->text(), QStringLiteral("▸"));
    // The list already has items here; the rows are missing because the legend is collapsed.
    EXPECT_TRUE(legend.Rows().empty());
    QTest::mouseClick(legend.Arrow(), Qt::LeftButton);
    EXPECT_EQ(legend.Arrow()->text(), QStringLiteral("▾"));
    EXPECT_EQ(legend.Rows().size(), ActiveIndicators::Defaults().Items().size());

    // The legend is still expanded at this point, so the missing rows come from the empty list and
    // not from the collapse.
    legend.SetActive(ActiveIndicators{});
    legend.Rebuild();
    EXPECT_TRUE(legend.Rows().empty());
}

TEST(IndicatorLegendTest, AHiddenRowShowsTheEmptyCircleAtHalfOpacityAndRowsRaiseTheirIds) {
    IndicatorLegend legend;
    // Adding one kind twice gives two entries. The first answers to the id "ema", so SetVisible
    // hides that one and the second stays visible.
    const ActiveIndicators list = ActiveIndicators{}.Add("ema").Add("ema").SetVisible("ema", false);
    ASSERT_EQ(list.Items().size(), 2u);
    legend.SetActive(list);
    // No Rebuild is called here: expanding must build the rows itself.
    legend.ToggleCollapsed();
    const auto rows = legend.Rows();
    ASSERT_EQ(rows.size(), 2u);

    QPushButton* show = ButtonIn(rows[0], QStringLiteral("Mostrar"));
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->text(), QStringLiteral("○"));
    auto* label = rows[0]->findChild<QLabel*>(QStringLiteral("legendLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("EMA"), Qt::CaseInsensitive)) << label->text().toStdString();
    EXPECT_DOUBLE_EQ(qobject_cast<QGraphicsOpacityEffect*>(label->graphicsEffect())->opacity(), 0.5);
    EXPECT_EQ(ButtonIn(rows[1], QStringLiteral("Ocultar"))->text(), QStringLiteral("◉"));

    // A spy records from its construction on, so all three must exist before the first click.
    QSignalSpy visibility(&legend, &IndicatorLegend::VisibilityChanged);
    QSignalSpy removal(&legend, &IndicatorLegend::RemoveRequested);
    QSignalSpy settings(&legend, &IndicatorLegend::SettingsRequested);
    show->click();
    ButtonIn(rows[1], QStringLiteral("Quitar"))->click();
    ButtonIn(rows[1], QStringLiteral("Ajustes"))->click();
    ASSERT_EQ(visibility.count(), 1);
    EXPECT_EQ(visibility[0][0].toString(), QStringLiteral("ema"));
    // The second argument is the state asked for, not the present one: the hidden row sends true.
    EXPECT_TRUE(visibility[0][1].toBool());
    ASSERT_EQ(removal.count(), 1);
    EXPECT_EQ(removal[0][0].toString().toStdString(), list.Items()[1].Id());
    EXPECT_EQ(settings[0][0].toString().toStdString(), list.Items()[1].Id());
}

TEST(IndicatorLegendTest, TheAddMenuDisablesWhatCannotBeAddedAndTheSwitchesShowTheirState) {
    IndicatorLegend legend;
    // Without a catalog source there is nothing to list, and no menu is made.
    EXPECT_EQ(legend.OpenAddMenu(), nullptr);
    legend.SetCatalogSource([] {
        return std::vector<IndicatorLegend::CatalogItem>{{"crt", "CRT", false}, {"ema", "EMA", true}};
    });
    QSignalSpy added(&legend, &IndicatorLegend::AddRequested);
    QMenu* menu = legend.OpenAddMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    EXPECT_TRUE(menu->actions()[1]->isEnabled());
    menu->actions()[1]->trigger();
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added[0][0].toString(), QStringLiteral("ema"));

    EXPECT_TRUE(legend.CrossTradingButton()->isHidden());
    legend.ShowCrossTrading(QStringLiteral("MES"), true);
    EXPECT_FALSE(legend.CrossTradingButton()->isHidden());
    // An empty symbol hides the button even with the switch on.
    legend.ShowCrossTrading(QString(), true);
    EXPECT_TRUE(legend.CrossTradingButton()->isHidden());
    legend.ShowAutoZoom(true);
    // The switch state shows in the style sheet, one colour for on and another for off.
    EXPECT_TRUE(legend.AutoZoomButton()->styleSheet().contains(QStringLiteral("#f2cc60")));
    legend.ShowAutoZoom(false);
    EXPECT_TRUE(legend.AutoZoomButton()->styleSheet().contains(QStringLiteral("#7d8590")));
}

}  // namespace indicator_legend_test
