/*
 * Runs the diary window over journals kept in memory and checks its periods, cards, statistics,
 * filters, charts and calendar. Close records pairs of fills as finished trades, Fixture builds
 * the common set of 16, and Madrid supplies a clock with a fixed day, so the results don't depend
 * on the real date. The window reads the journal when it is built and again on each refresh; a
 * change in the journal only posts one, so those tests must process events before they look.
 * Further tests cover the filter button and the text formats by themselves, and a last one
 * compares the whole window with a stored picture.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>

#include "App/Diary/DiaryBarChart.h"
#include "App/Diary/DiaryLineChart.h"
#include "App/Diary/DiaryPalette.h"
#include "App/Diary/DiarySelectionButton.h"
#include "App/Diary/DiaryTexts.h"
#include "App/Diary/DiaryWindow.h"
#include "App/Styles/Theme.h"
#include "Core/Brokers/Money.h"
#include "Core/Journal/TradeJournal.h"
#include "Support/RenderFixture.h"
#include "Support/ZoneTime.h"

namespace diary_window_test {

using namespace std::chrono;
using vc::app::diary::DiaryBarChart;
using vc::app::diary::DiarySelectionButton;
using vc::app::diary::DiaryWindow;
using vc::core::common::TimeZone;
using vc::core::journal::TradeJournal;

namespace {

year_month_day Date(int y, unsigned m, unsigned d) { return year{y} / month{m} / day{d}; }

// Closes one trade of one contract in the journal: opened `hold` minutes before the exit at a local
// Madrid time, with the given result in dollars (MES: 5 dollars a point).
void Close(TradeJournal& journal, year_month_day day, int hour, int minute, double dollars, bool real = false,
           std::string account = "", std::string symbol = "MES", int hold = 12, bool isBuy = true) {
    const double exit = vc::test::Madrid(static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                                         static_cast<unsigned>(day.day()), hour, minute);
    const double entry = 4000;
    // 62.50 dollars are 12.5 points, so a long leaves at 4012.5 and a short at 3987.5. The same 5
    // dollars a point are recorded for MNQ, which keeps the sums simple.
    const double points = dollars / 5;
    const double exitPrice = isBuy ? entry + points : entry - points;
    // The entry must be recorded before the exit: the second fill, of the same size on the other
    // side, brings the position back to zero and so closes one trade. substr(1) turns "MES" into
    // "ES" and needs a symbol that isn't empty.
    journal.RecordFill(symbol.substr(1), symbol, 0.25, 5, real, isBuy, 1, entry, exit - hold * 60, "", account);
    journal.RecordFill(symbol.substr(1), symbol, 0.25, 5, real, !isBuy, 1, exitPrice, exit, "", account);
}

// Trades over April and May 2021 on two instruments and two accounts, today Thursday 20 May 2021.
void Fixture(TradeJournal& journal) {
    // The expected texts are worked out from these lines, so changing one means working out the
    // counts, sums and the picture again. Two trades fall in April and 14 in May, four belong to
    // the real account, and 3 May is the only day with two trades.
    Close(journal, Date(2021, 4, 28), 15, 40, 62.5);
    Close(journal, Date(2021, 4, 30), 16, 5, -37.5, true, "DU1234567");
    Close(journal, Date(2021, 5, 3), 9, 45, 125);
    Close(journal, Date(2021, 5, 3), 15, 32, -50, false, "", "MNQ", 30, false);
    Close(journal, Date(2021, 5, 4), 16, 10, 87.5, true, "DU1234567");
    Close(journal, Date(2021, 5, 6), 10, 20, -112.5);
    Close(journal, Date(2021, 5, 7), 15, 55, 200, false, "", "MNQ", 95);
    Close(journal, Date(2021, 5, 10), 17, 2, 45);
    Close(journal, Date(2021, 5, 11), 9, 15, -20, true, "DU1234567", "MES", 5, false);
    Close(journal, Date(2021, 5, 12), 15, 45, 150, false, "", "MNQ", 48);
    Close(journal, Date(2021, 5, 13), 22, 30, -75, false, "", "MES", 40, false);
    Close(journal, Date(2021, 5, 14), 15, 31, 137.5);
    Close(journal, Date(2021, 5, 17), 16, 48, 25, true, "DU1234567");
    Close(journal, Date(2021, 5, 18), 9, 5, -62.5, false, "", "MNQ");
    Close(journal, Date(2021, 5, 19), 15, 35, 95);
    Close(journal, Date(2021, 5, 20), 10, 0, 50, false, "", "MNQ", 20);
}

DiaryWindow::Clock Madrid(year_month_day today) {
    // The day is captured by value, so the clock stays valid after this function returns.
    return {*TimeZone::Find("Europe/Madrid"), [today] { return today; }};
}

QString CardValue(const DiaryWindow& window, const QString& label) {
    for (QFrame* card : window.Content()->findChildren<QFrame*>(QStringLiteral("diaryCard"))) {
        const auto labels = card->findChildren<QLabel*>();
        if (labels.size() == 2 && labels[0]->text() == label) return labels[1]->text();
    }
    return QStringLiteral("<none>");
}

QString StatisticValue(const DiaryWindow& window, const QString& label) {
    const QWidget* statistics = window.Content()->findChild<QWidget*>(QStringLiteral("statistics"));
    if (!statistics) return QStringLiteral("<none>");
    // The value label carries the statistic's title as its object name, so no search by text is
    // needed.
    const auto* value = statistics->findChild<QLabel*>(label);
    return value ? value->text() : QStringLiteral("<none>");
}

TEST(DiaryWindowTest, PeriodsRunFromTheirFirstDayToToday) {
    using P = DiaryWindow::Period;
    const year_month_day thursday = Date(2021, 5, 20);
    EXPECT_EQ(DiaryWindow::PeriodRange(0, thursday), (P{thursday, thursday}));
    // Weeks start on Monday: on a Monday the period is that one day, on a Sunday the full seven.
    EXPECT_EQ(DiaryWindow::PeriodRange(1, thursday), (P{Date(2021, 5, 17), thursday}));
    EXPECT_EQ(DiaryWindow::PeriodRange(1, Date(2024, 5, 6)), (P{Date(2024, 5, 6), Date(2024, 5, 6)}));  // Monday
    EXPECT_EQ(DiaryWindow::PeriodRange(1, Date(2024, 5, 12)), (P{Date(2024, 5, 6), Date(2024, 5, 12)}));  // Sunday
    EXPECT_EQ(DiaryWindow::PeriodRange(2, thursday), (P{Date(2021, 5, 1), thursday}));
    // The previous month is taken whole, with its real length (29 days in February 2024) and
    // across the turn of the year.
    EXPECT_EQ(DiaryWindow::PeriodRange(3, Date(2024, 3, 15)), (P{Date(2024, 2, 1), Date(2024, 2, 29)}));
    EXPECT_EQ(DiaryWindow::PeriodRange(3, Date(2021, 1, 5)), (P{Date(2020, 12, 1), Date(2020, 12, 31)}));
    // Thirty days with today included: ten in April and twenty in May.
    EXPECT_EQ(DiaryWindow::PeriodRange(4, thursday), (P{Date(2021, 4, 21), thursday}));
    EXPECT_EQ(DiaryWindow::PeriodRange(5, thursday), (P{Date(2021, 1, 1), thursday}));
    // An empty period stands for no limits at all, as the last entry of the selector shows below,
    // where all 16 trades count.
    EXPECT_EQ(DiaryWindow::PeriodRange(6, thursday), P{});
}

TEST(DiaryWindowTest, OpensOnThisMonthAndRefreshesWhenThePeriodChanges) {
    auto journal = std::make_shared<TradeJournal>(std::nullopt);
    Fixture(*journal);
    DiaryWindow window(journal, Madrid(Date(2021, 5, 20)));
    EXPECT_EQ(window.PeriodSelector()->currentText(), "Este mes");
    EXPECT_EQ(window.SummaryText()->text(), "14 trades · importes brutos, sin comisiones");
    EXPECT_EQ(CardValue(window, "P&L neto"), "+$595.00");
    // 9 of the 14 trades won: 64.29 %, shown with one decimal.
    EXPECT_EQ(CardValue(window, "% ganadores"), "64.3 %");
    // The running total peaks at 162.50 after 4 May and drops to 50 on 6 May; no later fall is as
    // deep.
    EXPECT_EQ(CardValue(window, "Drawdown máximo"), "-$112.50");
    EXPECT_EQ(StatisticValue(window, "Largos"), "11 · +$740.00");
    EXPECT_EQ(StatisticValue(window, "Cortos"), "3 · -$145.00");
    // The holding times add up to 334 minutes; divided by 14 that is 23.857 minutes, or 23 minutes
    // and 51 seconds.
    EXPECT_EQ(StatisticValue(window, "Duración media"), "23m 51s");
    EXPECT_EQ(window.Content()->findChild<QLabel*>("monthTitle")->text(), "mayo 2021");
    EXPECT_FALSE(window.Content()->findChild<QLabel*>("diaryEmpty"));

    window.PeriodSelector()->setCurrentIndex(6);
    EXPECT_EQ(window.SummaryText()->text(), "16 trades · importes brutos, sin comisiones");
    // The simulated trades were recorded with an empty account name and are offered under
    // "Simulado".
    EXPECT_EQ(window.AccountsFilter()->Options(), (std::vector<std::string>{"DU1234567", "Simulado"}));
    EXPECT_EQ(window.InstrumentsFilter()->Options(), (std::vector<std::string>{"MES", "MNQ"}));

    // Filters: the real account only.
    window.AccountsFilter()->Flyout();
    // The boxes follow the sorted options, so the first one is DU1234567.
    window.AccountsFilter()->CheckBoxes().at(0)->setChecked(true);
    EXPECT_EQ(window.AccountsFilter()->text().trimmed(), "Cuentas: DU1234567");
    EXPECT_EQ(window.SummaryText()->text(), "4 trades · importes brutos, sin comisiones");
    window.AccountsFilter()->ClearButton()->click();
    EXPECT_EQ(window.SummaryText()->text(), "16 trades · importes brutos, sin comisiones");

    // The mode selector only switches the chart.
    auto* holder = qobject_cast<QStackedWidget*>(window.LineChart()->parentWidget());
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->currentWidget(), window.LineChart());
    window.ModeSelector()->setCurrentIndex(1);
    EXPECT_EQ(holder->currentWidget(), window.DailyChart());
    // The daily chart has one bar for each day with trades, so the two of 3 May share one: 15 bars
    // against the 16 points of the line chart, one for each trade.
    EXPECT_EQ(window.DailyChart()->Bars().size(), 15u);
    EXPECT_EQ(window.DailyChart()->Bars()[0].Tip, "28/04/2021: +$62.50 · 1 trades");
    EXPECT_EQ(window.LineChart()->Points().size(), 16u);
}

TEST(DiaryWindowTest, TheJournalsChangePostsARefresh) {
    auto journal = std::make_shared<TradeJournal>(std::nullopt);
    Fixture(*journal);
    DiaryWindow window(journal, Madrid(Date(2021, 5, 20)));
    Close(*journal, Date(2021, 5, 20), 11, 0, 10);
    // Still the old count: the change has only posted the refresh, which runs once events are
    // processed.
    EXPECT_EQ(window.SummaryText()->text(), "14 trades · importes brutos, sin comisiones");
    QCoreApplication::processEvents();
    EXPECT_EQ(window.SummaryText()->text(), "15 trades · importes brutos, sin comisiones");

    window.close();  // unsubscribes
    // Closed while the window object still exists, so a subscription left behind would show up as
    // a count of 16.
    Close(*journal, Date(2021, 5, 20), 12, 0, 10);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.SummaryText()->text(), "15 trades · importes brutos, sin comisiones");
}

TEST(DiaryWindowTest, AnAccountThatLeavesTheJournalLeavesTheOptionsAndTheSelection) {
    auto journal = std::make_shared<TradeJournal>(std::nullopt);
    // This is the only trade of DU1 and the oldest in the journal, hence the first to be dropped.
    Close(*journal, Date(2021, 5, 3), 10, 0, 25, true, "DU1");
    Close(*journal, Date(2021, 5, 3), 11, 0, 25);
    DiaryWindow window(journal, Madrid(Date(2021, 5, 20)));
    DiarySelectionButton& accounts = *window.AccountsFilter();
    accounts.Flyout();
    accounts.CheckBoxes().at(0)->setChecked(true);
    EXPECT_EQ(window.SummaryText()->text(), "1 trades · importes brutos, sin comisiones");

    // 20,000 newer trades push the account's one out of the journal.
    const double start = vc::test::Madrid(2021, 5, 4, 9);
    // Opens a long of 2. Each fill of 4 below then closes those 2 and opens 2 on the other side,
    // so every pass of the loop closes exactly one trade, one second after the last.
    journal->RecordFill("ES", "MES", 0.25, 5, false, true, 2, 4000, start, "", "");
    for (int i = 1; i <= 20000; ++i)
        journal->RecordFill("ES", "MES", 0.25, 5, false, i % 2 == 0, 4, 4000 + i % 3, start + i, "", "");
    // Refreshes directly instead of waiting for the posted one.
    window.Refresh();
    EXPECT_EQ(accounts.Options(), std::vector<std::string>{"Simulado"});
    // A null selection means no filter. Had the vanished account stayed selected, the summary
    // would show 0 trades with no box left to untick.
    EXPECT_EQ(accounts.Selected(), nullptr);
    EXPECT_EQ(accounts.text().trimmed(), "Cuentas: todos");
    EXPECT_EQ(accounts.CheckBoxes().size(), 1u);
    EXPECT_EQ(window.SummaryText()->text(), "20000 trades · importes brutos, sin comisiones");
}

TEST(DiaryWindowTest, OnlyWinsShowInfiniteRatios) {
    auto journal = std::make_shared<TradeJournal>(std::nullopt);
    Close(*journal, Date(2021, 5, 3), 10, 0, 25);
    Close(*journal, Date(2021, 5, 4), 10, 0, 40);
    DiaryWindow window(journal, Madrid(Date(2021, 5, 20)));
    // There is no loss to divide by, so both ratios are infinite and need a text of their own.
    EXPECT_EQ(CardValue(window, "Profit factor"), "∞");
    EXPECT_EQ(CardValue(window, "Ganancia / pérdida media"), "∞");
    // The worst day is the smallest daily result, even when it is a gain.
    EXPECT_EQ(CardValue(window, "Peor día"), "+$25.00");
    EXPECT_EQ(CardValue(window, "Drawdown máximo"), "$0.00");
}

TEST(DiaryWindowTest, AnEmptyJournalAndAnEmptyPeriod) {
    auto journal = std::make_shared<TradeJournal>(std::nullopt);
    {
        // The block destroys this window before the trades are added, so the next one starts from
        // a filled journal.
        DiaryWindow window(journal, Madrid(Date(2021, 5, 20)));
        const QLabel* empty = window.Content()->findChild<QLabel*>("diaryEmpty");
        ASSERT_NE(empty, nullptr);
        EXPECT_TRUE(empty->text().startsWith("Aún no hay trades cerrados."));
        EXPECT_EQ(CardValue(window, "Trades"), "0");
    }
    // Trades in April and on 1 June only: May shows zeros and no trades, but its calendar keeps
    // nothing of June's day in the last row.
    Close(*journal, Date(2021, 4, 30), 10, 0, 25);
    // 31 May 2021 is a Monday, so the calendar's last row runs on into June and has a place for
    // this day.
    Close(*journal, Date(2021, 6, 1), 10, 0, 40);
    DiaryWindow window(journal, Madrid(Date(2021, 5, 20)));
    // The hint about an empty journal depends on the whole journal, not on the period: here there
    // are trades, just none in May.
    EXPECT_FALSE(window.Content()->findChild<QLabel*>("diaryEmpty"));
    EXPECT_EQ(CardValue(window, "Trades"), "0");
    EXPECT_EQ(CardValue(window, "P&L neto"), "+$0.00");
    EXPECT_TRUE(window.LineChart()->Points().empty());
    bool noTradesText = false;
    for (const QLabel* l : window.Content()->findChildren<QLabel*>())
        noTradesText |= l->text() == "Sin trades en este periodo";
    EXPECT_TRUE(noTradesText);
    const QWidget* calendar = window.Content()->findChild<QWidget*>("calendar");
    ASSERT_NE(calendar, nullptr);
    for (const QLabel* l : calendar->findChildren<QLabel*>()) EXPECT_NE(l->text(), "+$40.00");
    // April's calendar shows its day although the period is May.
    window.ShowMonth(year{2021} / April);
    EXPECT_EQ(window.Content()->findChild<QLabel*>("monthTitle")->text(), "abril 2021");
    bool april30 = false;
    for (const QLabel* l : window.Content()->findChild<QWidget*>("calendar")->findChildren<QLabel*>())
        april30 |= l->text() == "+$25.00";
    EXPECT_TRUE(april30);
    EXPECT_EQ(CardValue(window, "Trades"), "0");
}

// While amounts are hidden the masked texts lose their colour by sign, which would tell a gain from
// a loss.
TEST(DiaryWindowTest, HiddenAmountsKeepNoColourBySign) {
    using vc::app::diary::DiaryPalette;
    using vc::core::brokers::Money;
    auto journal = std::make_shared<TradeJournal>(std::nullopt);
    Fixture(*journal);
    // The texts are made while the window is built, so hiding is needed only around the
    // constructor. Switching it off right away keeps this process-wide setting from leaking into
    // other tests if an assertion fails later.
    Money::SetHidden(true);
    DiaryWindow window(journal, Madrid(Date(2021, 5, 20)));
    Money::SetHidden(false);
    const auto colourOf = [](const QLabel* label) {
        // Reads the colour from the label's palette, in the role it draws its text with.
        return label ? label->palette().color(label->foregroundRole()).name() : QStringLiteral("<none>");
    };
    window.show();
    for (QFrame* card : window.Content()->findChildren<QFrame*>(QStringLiteral("diaryCard"))) {
        const QLabel* value = card->findChild<QLabel*>(QStringLiteral("cardValue"));
        // Cards that show no amount, such as the trade count, aren't masked and may keep their
        // colours.
        if (value->text() == "••••") {
            EXPECT_EQ(colourOf(value), DiaryPalette::Text.name());
        }
    }
    // Makes sure the loop above met a masked card; without one it would pass without checking
    // anything.
    EXPECT_EQ(CardValue(window, "P&L neto"), "••••");
    const QLabel* longs = window.Content()->findChild<QWidget*>("statistics")->findChild<QLabel*>("Largos");
    EXPECT_EQ(longs->text(), "11 · ••••");
    EXPECT_EQ(colourOf(longs), DiaryPalette::Text.name());
    int maskedDays = 0;
    for (const QLabel* l : window.Content()->findChild<QWidget*>("calendar")->findChildren<QLabel*>()) {
        if (l->text() != "••••") continue;
        ++maskedDays;
        EXPECT_EQ(colourOf(l), DiaryPalette::Text.name());
    }
    // The fixture trades on 13 days of May, so a much smaller count would mean that the calendar's
    // amounts weren't masked or weren't found.
    EXPECT_GT(maskedDays, 10);
}

// At its narrowest the window still shows the whole width of its content (there is no horizontal
// scrolling): the instrument table's bars give way.
TEST(DiaryWindowTest, TheContentFitsTheNarrowestWindow) {
    auto journal = std::make_shared<TradeJournal>(std::nullopt);
    Fixture(*journal);
    DiaryWindow window(journal, Madrid(Date(2021, 5, 20)));
    window.resize(DiaryWindow::MinimumWidth, 900);
    window.show();
    // Lets the layouts settle, since the widths are compared next.
    QCoreApplication::processEvents();
    const auto* scroll = window.findChild<QScrollArea*>(QStringLiteral("diaryScroll"));
    // If the content needed more than the viewport offers, its right edge would be cut off with no
    // way to scroll to it.
    EXPECT_LE(window.Content()->minimumSizeHint().width(), scroll->viewport()->width());
    EXPECT_EQ(window.Content()->width(), scroll->viewport()->width());
}

TEST(DiaryWindowTest, AFailureIsShownInPlaceOfTheContentAndTheNextRefreshTriesAgain) {
    auto journal = std::make_shared<TradeJournal>(std::nullopt);
    // The earliest month the calendar can show, so that one step back leaves the supported years.
    Close(*journal, Date(1, 1, 10), 10, 0, 25);
    // A trade whose time lies beyond the calendar is left out instead of failing the diary.
    journal->RecordFill("ES", "MES", 0.25, 5, false, true, 1, 4000, 4e11, "", "");
    journal->RecordFill("ES", "MES", 0.25, 5, false, false, 1, 4001, 4e11 + 60, "", "");
    DiaryWindow window(journal, Madrid(Date(1, 1, 20)));
    EXPECT_EQ(window.SummaryText()->text(), "1 trades · importes brutos, sin comisiones");
    // With no limits on the period the trade is still left out, so it isn't the date filter that
    // removes it.
    window.PeriodSelector()->setCurrentIndex(6);
    EXPECT_EQ(window.SummaryText()->text(), "1 trades · importes brutos, sin comisiones");

    window.Content()->findChild<QPushButton*>("previousMonth")->click();  // December of year 0
    const QLabel* failure = window.Content()->findChild<QLabel*>("diaryFailure");
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->text(), "No se pudo dibujar el diario: El año 0 queda fuera de 1 a 9999");
    // The controls outside the content must stay usable, as they are a way out of the failure.
    EXPECT_TRUE(window.PeriodSelector()->isEnabled());

    window.ShowMonth(year{1} / January);
    // The content is looked up afresh: the failure label found earlier must not be used after the
    // redraw.
    EXPECT_FALSE(window.Content()->findChild<QLabel*>("diaryFailure"));
    EXPECT_EQ(window.Content()->findChild<QLabel*>("monthTitle")->text(), "enero 1");
    // The line chart must have survived the failed drawing and hang in the new content again,
    // through its stack and the section around it.
    EXPECT_EQ(window.LineChart()->parentWidget()->parentWidget()->parentWidget(), window.Content());
}

TEST(DiarySelectionButtonTest, OptionsAreSortedOnceAndNeverRaiseChanged) {
    DiarySelectionButton button(QStringLiteral("Instrumentos"));
    int changed = 0;
    QObject::connect(&button, &DiarySelectionButton::Changed, [&] { ++changed; });
    button.SetOptions({"MNQ", "MES", "mgc", "MES", "Ñandú", "Nube"});
    // Case is ignored in the order, Ñ sorts after N as in Spanish, and the repeated MES appears
    // once.
    EXPECT_EQ(button.Options(), (std::vector<std::string>{"MES", "mgc", "MNQ", "Nube", "Ñandú"}));
    button.Flyout();
    auto boxes = button.CheckBoxes();
    ASSERT_EQ(boxes.size(), 5u);
    boxes[0]->setChecked(true);
    // The third option is MNQ. Each tick by the user raises Changed once, which makes two.
    boxes[2]->setChecked(true);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(button.text().trimmed(), "Instrumentos: 2");
    // Replacing the options keeps the ticks that still apply, silently: a window that refreshes on
    // Changed and sets options while refreshing would otherwise start itself again.
    button.SetOptions({"MNQ", "MES"});
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(*button.Selected(), (vc::core::journal::JournalFilter::NameSet{"MES", "MNQ"}));
    // MES leaves the options and so the selection too, again with no signal. With a single name
    // left, the text shows the name instead of a count.
    button.SetOptions({"MNQ"});
    EXPECT_EQ(button.text().trimmed(), "Instrumentos: MNQ");
    // The boxes are fetched again, since those taken before belong to the earlier options.
    EXPECT_TRUE(button.CheckBoxes().at(0)->isChecked());
    button.ClearButton()->click();
    // Clearing counts as the user's own choice and raises Changed once.
    EXPECT_EQ(changed, 3);
    EXPECT_EQ(button.Selected(), nullptr);
    EXPECT_EQ(button.text().trimmed(), "Instrumentos: todos");
}

TEST(DiaryTextsTest, HoldingTimesRatiosAndPercentages) {
    using vc::app::diary::DiaryTexts;
    using vc::core::journal::HoldDuration;
    EXPECT_EQ(DiaryTexts::Hold(HoldDuration{0}), "0m 00s");
    // A tick is 100 nanoseconds, so this is just short of 248 seconds. Times are cut, never
    // rounded up: 247 seconds give 4m 07s.
    EXPECT_EQ(DiaryTexts::Hold(HoldDuration{2'479'999'999}), "4m 07s");
    EXPECT_EQ(DiaryTexts::Hold(HoldDuration{35'990'000'000}), "59m 59s");
    EXPECT_EQ(DiaryTexts::Hold(HoldDuration{36'000'000'000}), "1h 00m");
    // 7530 seconds are 2 hours, 5 minutes and 30 seconds; from one hour on the seconds are
    // dropped.
    EXPECT_EQ(DiaryTexts::Hold(HoldDuration{75'300'000'000}), "2h 05m");
    EXPECT_EQ(DiaryTexts::Ratio(INFINITY), "∞");
    EXPECT_EQ(DiaryTexts::Ratio(2.855), "2.86");
    EXPECT_EQ(DiaryTexts::Ratio(0), "0.00");
    EXPECT_EQ(DiaryTexts::PercentOneDecimal(9.0 / 14), "64.3 %");
    EXPECT_EQ(DiaryTexts::WholePercent(2.0 / 3), "67 %");
    // 12.5 % is an exact half and must go up to 13, not to the even 12.
    EXPECT_EQ(DiaryTexts::WholePercent(1.0 / 8, true), "13 %");
    EXPECT_EQ(DiaryTexts::Trades(1), "1 trade");
    EXPECT_EQ(DiaryTexts::Trades(0), "0 trades");
}

// The whole window over the fixture, as the program shows it.
TEST(DiaryWindowTest, PictureOfTheWholeWindow) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Palette and style sheet belong to the application, which other tests in this process share,
    // so they are saved here and put back at the end.
    const QPalette oldPalette = app->palette();
    const QString oldSheet = app->styleSheet();
    vc::app::styles::Theme::Apply(*app);
    // A fixed font, since the picture depends on the shape and width of each letter.
    app->setFont(QFont(QStringLiteral("DejaVu Sans")));
    {
        // The inner block destroys the window before the old style returns, so it isn't restyled
        // on its way out.
        auto journal = std::make_shared<TradeJournal>(std::nullopt);
        Fixture(*journal);
        DiaryWindow window(journal, Madrid(Date(2021, 5, 20)));
        window.resize(1180, 2260);  // tall enough to show every section
        window.show();
        QCoreApplication::processEvents();
        // Converted to one fixed pixel format, because the format that grab returns can depend on
        // the platform.
        vc::test::ExpectMatchesGolden(window.grab().toImage().convertToFormat(QImage::Format_ARGB32), __FILE__,
                                      "diary-window.png");
    }
    app->setStyleSheet(oldSheet);
    app->setPalette(oldPalette);
    app->setFont(QFont(QStringLiteral("DejaVu Sans")));
}

}  // namespace

}  // namespace diary_window_test
