/*
 * Tests a calendar that shows two months side by side and lets the user pick a range of days by
 * clicks, presets or code. The tests give it a fixed today, so the results do not depend on the
 * clock. They set the limits on its public fields, rebuild the presets, and then press the real
 * buttons, reading back the range, the summary and the month shown at the left. The last test
 * renders the widget and compares the colours of single pixels.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "App/Widgets/DateRangeCalendar.h"
#include "App/Dialogs/DialogKit.h"
#include "Support/Pictures.h"
#include "Support/ThemedApplication.h"

using vc::app::DateRangeCalendar;
using namespace std::chrono;

namespace date_range_calendar_test {

using Day = DateRangeCalendar::Day;

// Days are counted as whole days since the epoch, so they compare and subtract directly. A day
// past the month's end runs on into the next month: D(2025, 2, 30) would be 2 March.
constexpr Day D(int y, unsigned m, unsigned d) { return sys_days{year{y} / month{m} / day{d}}; }

QString Summary(const DateRangeCalendar& c) { return c.Summary()->text(); }

// A calendar whose today is 10 April 2025, with data from 1 January 2024 to today.
struct Calendar {
    DateRangeCalendar Widget{D(2025, 4, 10)};
    // The limits are plain fields that redraw nothing when assigned, so the presets and the month
    // views are built after both are set.
    Calendar(Day min = D(2024, 1, 1), Day max = D(2025, 4, 10)) {
        Widget.MinDate = min;
        Widget.MaxDate = max;
        Widget.BuildPresets();
        Widget.Render();
    }
    // DayButton gives null for a day outside the two months on show, so a test must first bring
    // the day's month into view. The assertion ends only this helper, not the calling test.
    void Click(Day d) {
        QPushButton* b = Widget.DayButton(d);
        ASSERT_NE(b, nullptr);
        b->click();
    }
};

TEST(DateRangeCalendarTest, StartsOnTheMonthBeforeTodayWithNothingChosen) {
    Calendar c;
    EXPECT_EQ(c.Widget.DisplayedMonth(), D(2025, 3, 1));
    EXPECT_EQ(c.Widget.MinDate, D(2024, 1, 1));
    EXPECT_EQ(Summary(c.Widget), "Elige el primer día");
    // With March at the left, April is the second month on show; 1 May falls just past it and has
    // no button.
    EXPECT_NE(c.Widget.DayButton(D(2025, 4, 10)), nullptr);
    EXPECT_EQ(c.Widget.DayButton(D(2025, 5, 1)), nullptr);
    // Uses a bare widget, since the helper would assign MaxDate itself: the last day defaults to
    // the given today.
    EXPECT_EQ(DateRangeCalendar(D(2025, 4, 10)).MaxDate, D(2025, 4, 10));
}

TEST(DateRangeCalendarTest, TwoClicksInEitherOrderMakeOneOrderedRange) {
    // The count of days includes both ends: 5 to 20 March is 20 - 5 + 1 = 16, 31 March to 2 April
    // is 3, and the same day twice is 1.
    const struct {
        Day First, Second, From, To;
        const char* Summary;
    } cases[] = {
        {D(2025, 3, 20), D(2025, 3, 5), D(2025, 3, 5), D(2025, 3, 20),
         "Desde mié 05 mar 2025   Hasta jue 20 mar 2025   ·   16 días"},
        {D(2025, 3, 5), D(2025, 3, 20), D(2025, 3, 5), D(2025, 3, 20),
         "Desde mié 05 mar 2025   Hasta jue 20 mar 2025   ·   16 días"},
        {D(2025, 3, 31), D(2025, 4, 2), D(2025, 3, 31), D(2025, 4, 2),
         "Desde lun 31 mar 2025   Hasta mié 02 abr 2025   ·   3 días"},
        {D(2025, 3, 8), D(2025, 3, 8), D(2025, 3, 8), D(2025, 3, 8),
         "Desde sáb 08 mar 2025   Hasta sáb 08 mar 2025   ·   1 días"},
    };
    for (const auto& k : cases) {
        Calendar c;
        int changed = 0;
        // Changed reports finished ranges only: the count is still 0 after the first click and 1
        // after the second.
        c.Widget.Changed = [&] { ++changed; };
        c.Click(k.First);
        EXPECT_EQ(c.Widget.PendingStart(), k.First);
        EXPECT_FALSE(c.Widget.From);
        EXPECT_EQ(Summary(c.Widget).toStdString(), "Desde " + DateRangeCalendar::Describe(k.First) + "  ·  elige el último día");
        EXPECT_EQ(changed, 0);
        c.Click(k.Second);
        EXPECT_EQ(c.Widget.From, k.From);
        EXPECT_EQ(c.Widget.To, k.To);
        EXPECT_FALSE(c.Widget.PendingStart());
        EXPECT_EQ(Summary(c.Widget), QString::fromUtf8(k.Summary));
        EXPECT_EQ(changed, 1);
        // The last day shows in the right view.
        EXPECT_EQ(c.Widget.DisplayedMonth(), k.To >= D(2025, 4, 1) ? D(2025, 3, 1) : D(2025, 2, 1));
    }
}

TEST(DateRangeCalendarTest, ANewFirstClickDiscardsTheRange) {
    Calendar c;
    // With a complete range in place, the next click starts over and clears both ends at once, so
    // no half-old range can be read in between.
    c.Widget.SetRange(D(2025, 3, 3), D(2025, 3, 9));
    c.Click(D(2025, 3, 12));
    EXPECT_FALSE(c.Widget.From);
    EXPECT_FALSE(c.Widget.To);
    EXPECT_EQ(c.Widget.PendingStart(), D(2025, 3, 12));
}

TEST(DateRangeCalendarTest, PresetsAgainstTheSpanWithMonthEnds) {
    const char* labels[] = {"Última semana", "Último mes", "Mes anterior", "Últimos 3 meses", "Todo el histórico"};
    // The spans end on the last day with data, not on today, except for the previous month. The
    // week is 7 days with both ends, 31 - 6 = 25 May. Three months go back to the same day, or to
    // the month's last day if it is missing, and start one day later: 31 May gives 28 February, so
    // 1 March. The previous month is the whole calendar month before that of the last day. A start
    // before the first day is moved up to it.
    const struct {
        const char* Name;
        Day Min, Max;
        // Position in labels; the buttons must come in the same order.
        int Preset;
        Day From, To;
    } cases[] = {
        {"week", D(2024, 1, 1), D(2025, 5, 31), 0, D(2025, 5, 25), D(2025, 5, 31)},
        {"month", D(2024, 1, 1), D(2025, 5, 31), 1, D(2025, 5, 2), D(2025, 5, 31)},
        {"previous month", D(2024, 1, 1), D(2025, 5, 31), 2, D(2025, 4, 1), D(2025, 4, 30)},
        {"previous month, leap February", D(2024, 1, 1), D(2024, 3, 30), 2, D(2024, 2, 1), D(2024, 2, 29)},
        {"previous month over a year", D(2024, 1, 1), D(2025, 1, 15), 2, D(2024, 12, 1), D(2024, 12, 31)},
        {"3 months from a day February lacks", D(2024, 1, 1), D(2025, 5, 31), 3, D(2025, 3, 1), D(2025, 5, 31)},
        {"3 months over a year", D(2023, 1, 1), D(2024, 3, 30), 3, D(2023, 12, 31), D(2024, 3, 30)},
        {"3 months, plain", D(2024, 1, 1), D(2025, 4, 10), 3, D(2025, 1, 11), D(2025, 4, 10)},
        {"whole span", D(2024, 2, 10), D(2025, 4, 10), 4, D(2024, 2, 10), D(2025, 4, 10)},
        {"week cut at the first day", D(2025, 4, 8), D(2025, 4, 10), 0, D(2025, 4, 8), D(2025, 4, 10)},
        {"previous month cut at the first day", D(2024, 2, 10), D(2024, 3, 30), 2, D(2024, 2, 10), D(2024, 2, 29)},
        {"3 months cut at the first day", D(2024, 2, 10), D(2024, 3, 30), 3, D(2024, 2, 10), D(2024, 3, 30)},
    };
    for (const auto& k : cases) {
        Calendar c(k.Min, k.Max);
        const auto buttons = c.Widget.PresetButtons();
        ASSERT_EQ(buttons.size(), 5u) << k.Name;
        for (int i = 0; i < 5; ++i) EXPECT_EQ(buttons[static_cast<std::size_t>(i)]->text(), QString::fromUtf8(labels[i]));
        buttons[static_cast<std::size_t>(k.Preset)]->click();
        EXPECT_EQ(c.Widget.From, k.From) << k.Name;
        EXPECT_EQ(c.Widget.To, k.To) << k.Name;
    }
}

TEST(DateRangeCalendarTest, PresetsAreRebuiltForANewSpan) {
    Calendar c;
    // The new limit reaches the presets only through BuildPresets. Still having five buttons shows
    // that the old ones were replaced and not added to.
    c.Widget.MaxDate = D(2025, 2, 14);
    c.Widget.BuildPresets();
    ASSERT_EQ(c.Widget.PresetButtons().size(), 5u);
    c.Widget.PresetButtons()[0]->click();
    EXPECT_EQ(c.Widget.To, D(2025, 2, 14));
    EXPECT_EQ(c.Widget.DisplayedMonth(), D(2025, 1, 1));
}

TEST(DateRangeCalendarTest, ArrowsFollowTheSpan) {
    {  // both dates in one month: that month at the left, no way back or forward
        // The usual rule would put March at the left, but it lies before the first month with
        // data, so April takes that place. The arrows are disabled instead of hidden.
        Calendar c(D(2025, 4, 3), D(2025, 4, 20));
        c.Widget.SetRange(c.Widget.MinDate, c.Widget.MaxDate);
        EXPECT_EQ(c.Widget.DisplayedMonth(), D(2025, 4, 1));
        EXPECT_FALSE(c.Widget.PreviousButton()->isEnabled());
        EXPECT_FALSE(c.Widget.NextButton()->isEnabled());
        EXPECT_FALSE(c.Widget.PreviousButton()->isHidden());
        EXPECT_FALSE(c.Widget.NextButton()->isHidden());
    }
    {  // a long span: back and forward move one month
        Calendar c;
        c.Widget.SetRange(D(2024, 6, 3), D(2024, 6, 5));
        EXPECT_EQ(c.Widget.DisplayedMonth(), D(2024, 5, 1));
        EXPECT_TRUE(c.Widget.PreviousButton()->isEnabled());
        EXPECT_TRUE(c.Widget.NextButton()->isEnabled());
        c.Widget.PreviousButton()->click();
        EXPECT_EQ(c.Widget.DisplayedMonth(), D(2024, 4, 1));
        // Two steps forward from April end in June, one month past the starting view, so forward
        // is more than an undo of back.
        c.Widget.NextButton()->click();
        c.Widget.NextButton()->click();
        EXPECT_EQ(c.Widget.DisplayedMonth(), D(2024, 6, 1));
        EXPECT_EQ(c.Widget.From, D(2024, 6, 3));  // moving does not touch the range
        c.Widget.SetRange(D(2025, 4, 1), D(2025, 4, 10));
        EXPECT_EQ(c.Widget.DisplayedMonth(), D(2025, 3, 1));
        // April, the last month with data, is already at the right, so there is nowhere further to
        // go.
        EXPECT_FALSE(c.Widget.NextButton()->isEnabled());
        c.Widget.SetRange(D(2024, 1, 2), D(2024, 1, 3));  // never before the first month
        EXPECT_EQ(c.Widget.DisplayedMonth(), D(2024, 1, 1));
        EXPECT_FALSE(c.Widget.PreviousButton()->isEnabled());
    }
}

TEST(DateRangeCalendarTest, DaysOutsideTheSpanAreStruckThroughAndCannotBePicked) {
    // Both limits are in the months on show, and the table tests each side of them: 3 and 4 March,
    // 10 and 11 April. Available weekdays get the light colour, and the weekend of 8 and 9 March a
    // greyer one.
    Calendar c(D(2025, 3, 4), D(2025, 4, 10));
    const struct {
        Day Date;
        bool Available;
        const char* Colour;
    } cases[] = {
        {D(2025, 4, 11), false, "#4a5565"}, {D(2025, 4, 30), false, "#4a5565"}, {D(2025, 3, 3), false, "#4a5565"},
        {D(2025, 4, 10), true, "#e8ecf1"},  {D(2025, 3, 4), true, "#e8ecf1"},   {D(2025, 3, 8), true, "#93a0b1"},
        {D(2025, 3, 9), true, "#93a0b1"},
    };
    for (const auto& k : cases) {
        QPushButton* b = c.Widget.DayButton(k.Date);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->isEnabled(), k.Available) << b->objectName().toStdString();
        EXPECT_EQ(b->font().strikeOut(), !k.Available) << b->objectName().toStdString();
        EXPECT_TRUE(b->styleSheet().contains(QLatin1String(k.Colour))) << b->objectName().toStdString();
    }
    c.Click(D(2025, 4, 12));  // a disabled button takes no click
    EXPECT_FALSE(c.Widget.PendingStart());
    c.Widget.SetRange(D(2025, 1, 1), D(2025, 12, 31));  // moved into the span
    // Each end is limited separately: 1 January moves up to 4 March, and 31 December moves down to
    // 10 April.
    EXPECT_EQ(c.Widget.From, D(2025, 3, 4));
    EXPECT_EQ(c.Widget.To, D(2025, 4, 10));
}

TEST(DateRangeCalendarTest, DayTextsInSpanish) {
    // The table covers the seven weekdays and the twelve months. "mar" is both Tuesday and March,
    // as in "mar 04 mar 2025", and days below 10 keep their leading zero.
    const struct {
        Day Date;
        const char* Text;
    } cases[] = {
        {D(2025, 3, 3), "lun 03 mar 2025"}, {D(2025, 3, 4), "mar 04 mar 2025"}, {D(2024, 12, 25), "mié 25 dic 2024"},
        {D(2025, 1, 2), "jue 02 ene 2025"}, {D(2025, 8, 1), "vie 01 ago 2025"}, {D(2025, 9, 13), "sáb 13 sep 2025"},
        {D(2025, 6, 15), "dom 15 jun 2025"}, {D(2025, 2, 28), "vie 28 feb 2025"}, {D(2025, 7, 31), "jue 31 jul 2025"},
        {D(2025, 10, 5), "dom 05 oct 2025"}, {D(2025, 11, 11), "mar 11 nov 2025"}, {D(2025, 4, 30), "mié 30 abr 2025"},
        {D(2025, 5, 1), "jue 01 may 2025"},
    };
    for (const auto& k : cases) EXPECT_EQ(DateRangeCalendar::Describe(k.Date), k.Text);
}

TEST(DateRangeCalendarTest, PictureOfARangeAcrossTwoMonths) {
    // Declared before the widgets so that it is destroyed after them.
    const vc::test::ThemedApplication theme;
    QWidget host;
    host.setStyleSheet(QStringLiteral("background: #1b2027;"));
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(16, 14, 16, 14);
    // Created with new because adding it to the layout makes host its parent, which then deletes
    // it.
    auto* calendar = new DateRangeCalendar(D(2025, 4, 10));
    calendar->MinDate = D(2024, 1, 1);
    calendar->MaxDate = D(2025, 4, 10);
    calendar->BuildPresets();
    calendar->Render();
    calendar->SetRange(D(2025, 3, 20), D(2025, 4, 4));
    layout->addWidget(calendar);
    // The height is asked for after the calendar was added, otherwise the hint would not include
    // it.
    host.resize(780, host.sizeHint().height());
    host.show();
    const QImage image = host.grab().toImage();
    vc::test::KeepPicture(image, "date-range-calendar.png");

    // Endpoints in blue, the days between in the mixed blue, the others on the card.
    const auto centre = [&](Day d) {
        QPushButton* b = calendar->DayButton(d);
        // Samples near the left edge at half height, to hit the button's fill and not its number.
        // The position is translated to host because the picture is of host.
        return b->mapTo(&host, QPoint(3, b->height() / 2));
    };
    // The expected tint is worked out with the same Mix function, from the blue and the card
    // colour set in the style sheet above, so the comparison can be exact.
    const QColor inside = vc::app::DialogKit::Mix(vc::app::DialogKit::Blue, QColor(0x1b, 0x20, 0x27), 0.28);
    EXPECT_EQ(image.pixelColor(centre(D(2025, 3, 20))), vc::app::DialogKit::Blue);
    EXPECT_EQ(image.pixelColor(centre(D(2025, 4, 4))), vc::app::DialogKit::Blue);
    // 31 March is the last day of the left month, so it shows that the tint runs up to the month's
    // end when the range continues in April.
    EXPECT_EQ(image.pixelColor(centre(D(2025, 3, 31))), inside);
    EXPECT_EQ(image.pixelColor(centre(D(2025, 3, 10))), QColor(0x1b, 0x20, 0x27));
}

}  // namespace date_range_calendar_test
