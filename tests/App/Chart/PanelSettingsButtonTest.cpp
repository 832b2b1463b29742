/*
 * Checks the button that edits a chart panel's settings, above all the difference between values
 * the host shows and changes the user makes: the first must stay silent, the second must raise a
 * signal. Signal spies are connected before the action under test so that they count everything it
 * emits. Taking over the current zoom counts as a user's change.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>

#include "App/Chart/PanelSettingsButton.h"

namespace panel_settings_button_test {

using vc::app::chart::PanelSettingsButton;

TEST(PanelSettingsButtonTest, ValuesShownByTheHostRaiseNothing) {
    PanelSettingsButton button;
    QSignalSpy zoom(&button, &PanelSettingsButton::NumbersMinZoomChanged);
    QSignalSpy window(&button, &PanelSettingsButton::LowerTimeframeWindowChanged);
    QSignalSpy size(&button, &PanelSettingsButton::LowerTimeframeSizeChanged);
    // The zoom box keeps two decimals, so 1.234 reads back as 1.23.
    button.Show(1.234);
    button.ShowLowerTimeframeWindow(true);
    button.ShowLowerTimeframeSize(400, 250);
    EXPECT_DOUBLE_EQ(button.ZoomBox()->value(), 1.23);
    EXPECT_TRUE(button.LowerTimeframeBox()->isChecked());
    EXPECT_EQ(button.WidthBox()->value(), 400);
    // Counts can't be negative, so a sum of zero means that none of the three signals was raised.
    EXPECT_EQ(zoom.count() + window.count() + size.count(), 0);

    // The user's own changes do raise them.
    button.LowerTimeframeBox()->setChecked(false);
    // Changing one side reports both: the width of 400 is the one the host showed earlier.
    button.HeightBox()->setValue(300);
    button.ZoomBox()->setValue(0.75);
    ASSERT_EQ(window.count(), 1);
    EXPECT_FALSE(window[0][0].toBool());
    ASSERT_EQ(size.count(), 1);
    EXPECT_EQ(size[0][0].toInt(), 400);
    EXPECT_EQ(size[0][1].toInt(), 300);
    ASSERT_EQ(zoom.count(), 1);
    EXPECT_DOUBLE_EQ(zoom[0][0].toDouble(), 0.75);
    // isHidden() tells that the section itself is hidden; isVisible() would be false anyway, as
    // the button was never shown.
    EXPECT_TRUE(button.LowerTimeframeSection()->isHidden());
}

TEST(PanelSettingsButtonTest, UseCurrentZoomClampsAndRounds) {
    // The three rows cover the upper limit of 3, the lower limit of 0.26 and rounding to two
    // decimals.
    const struct {
        double Current;
        double Expected;
    } cases[] = {{4, 3}, {0.1, 0.26}, {1.234, 1.23}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Current);
        PanelSettingsButton button;
        // Starts from a value that differs from all the expected ones, so the box really changes
        // and the signal is due.
        button.Show(0.5);
        button.SetCurrentZoomSource([&c] { return c.Current; });
        QSignalSpy zoom(&button, &PanelSettingsButton::NumbersMinZoomChanged);
        button.UseCurrentZoom();
        ASSERT_EQ(zoom.count(), 1);
        EXPECT_DOUBLE_EQ(zoom[0][0].toDouble(), c.Expected);
    }
    PanelSettingsButton button;
    // With no zoom source the hint stays empty; opening again after one is set must refresh it.
    button.Open();
    EXPECT_EQ(button.ZoomHint()->text(), QString());
    button.SetCurrentZoomSource([] { return 0.35; });
    button.Open();
    EXPECT_EQ(button.ZoomHint()->text(), QStringLiteral("Zoom actual: 0.35"));
    button.Flyout()->hide();
}

}  // namespace panel_settings_button_test
