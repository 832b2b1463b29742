/*
 * Holds a range, a pending first day and the month shown at the left, and rebuilds both month
 * views from them after each change. Day clicks go to Pick, which keeps the first day and hands
 * both to SetRange on the second click; preset buttons call SetRange directly. SetRange stores the
 * range, moves the view, renders and then calls Changed. The arrows only shift the displayed month
 * and render again. Day buttons are found again by their object name, which encodes the date.
 */
#include "App/Widgets/DateRangeCalendar.h"

#include <algorithm>
#include <array>

#include <QDate>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "App/Widgets/ButtonIcons.h"
#include "App/Dialogs/DialogKit.h"
#include "App/Utf8.h"
#include "Core/Common/SpanishDates.h"

namespace vc::app {

namespace {

using namespace std::chrono;
using Day = DateRangeCalendar::Day;

// Monday first, in the order of WeekdayIndex, which also places the days in their columns.
constexpr std::array<std::string_view, 7> ColumnHeads = {"L", "M", "X", "J", "V", "S", "D"};

constexpr std::string_view UnavailableText = "#4a5565";
constexpr std::string_view WeekendText = "#93a0b1";

Day FirstOfMonth(Day d) {
    const year_month_day ymd{d};
    return sys_days{ymd.year() / ymd.month() / 1};
}

// The year carries over and the result is always a first of the month, so it is a valid date:
// January 2025 with n = -1 gives 2024-12-01.
Day AddMonths(Day firstOfMonth, int n) {
    const year_month_day ymd{firstOfMonth};
    const year_month ym = year_month{ymd.year(), ymd.month()} + months{n};
    return sys_days{ym / 1};
}

// Monday 0 … Sunday 6.
unsigned WeekdayIndex(Day d) { return weekday{d}.iso_encoding() - 1; }

// Months count from 1 and the table from 0, so March (3) reads entry 2.
std::string MonthName(unsigned month) { return std::string(core::common::SpanishDates::MonthNames[month - 1]); }

// The month's name with its first letter in upper case (the names are ASCII).
std::string Title(Day month) {
    const year_month_day ymd{month};
    std::string name = MonthName(static_cast<unsigned>(ymd.month()));
    // Expects a lower-case letter: 'm' - 'a' + 'A' is 'M'.
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return fmt::format("{} {:04}", name, static_cast<int>(ymd.year()));
}

Day Today() {
    // QDate gives the local date; the day of system_clock::now() would be the UTC one, which can
    // differ around midnight.
    const QDate today = QDate::currentDate();
    return sys_days{year{today.year()} / month{static_cast<unsigned>(today.month())} /
                    day{static_cast<unsigned>(today.day())}};
}

}  // namespace

DateRangeCalendar::DateRangeCalendar(std::optional<Day> today, QWidget* parent) : QWidget(parent) {
    const Day now = today.value_or(Today());
    MinDate = sys_days{year{2000} / January / 1};
    MaxDate = now;
    // The left view starts one month back, so that the current month shows at the right.
    displayed_ = AddMonths(FirstOfMonth(now), -1);

    auto* presetColumn = new QWidget();
    presetColumn->setFixedWidth(150);
    presets_ = new QVBoxLayout(presetColumn);
    presets_->setContentsMargins(0, 0, 0, 0);
    presets_->setSpacing(6);
    // This stretch stays the last item: BuildPresets inserts its buttons before it and never
    // removes it.
    presets_->addStretch(1);

    auto* monthsHost = new QWidget();
    months_ = new QGridLayout(monthsHost);
    months_->setContentsMargins(0, 0, 0, 0);
    months_->setHorizontalSpacing(18);
    months_->setColumnStretch(0, 1);
    months_->setColumnStretch(1, 1);
    auto* hint = new QLabel(QStringLiteral("Pulsa el primer día y después el último. Los días tachados no tienen datos."));
    hint->setWordWrap(true);
    QFont hintFont = hint->font();
    hintFont.setPixelSize(12);  // 11.5
    hint->setFont(hintFont);
    hint->setStyleSheet(QStringLiteral("color: #93a0b1;"));
    auto* right = new QWidget();
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(10);
    rightLayout->addWidget(monthsHost);
    rightLayout->addWidget(hint);

    auto* top = new QHBoxLayout();
    top->setSpacing(18);
    top->addWidget(presetColumn, 0, Qt::AlignTop);
    top->addWidget(right, 1);

    auto* separator = new QFrame();
    separator->setFixedHeight(1);
    separator->setStyleSheet(QStringLiteral("background: #2c3440;"));

    summary_ = new QLabel();
    summary_->setObjectName(QStringLiteral("rangeSummary"));
    QFont mono = summary_->font();
    mono.setFamilies({QStringLiteral("Cascadia Mono"), QStringLiteral("Consolas"), QStringLiteral("monospace")});
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(13);
    summary_->setFont(mono);
    summary_->setStyleSheet(QStringLiteral("color: #e8ecf1;"));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(10);
    root->addLayout(top);
    auto* separatorRow = new QVBoxLayout();
    separatorRow->setContentsMargins(0, 4, 0, 4);
    separatorRow->addWidget(separator);
    root->addLayout(separatorRow);
    root->addWidget(summary_);
    Render();
}

std::vector<DateRangeCalendar::Preset> DateRangeCalendar::Presets(Day minDate, Day maxDate) {
    const Day monthStart = FirstOfMonth(maxDate);
    const Day previousMonth = AddMonths(monthStart, -1);
    // Three calendar months back; a day the month lacks becomes its last day.
    const year_month_day max{maxDate};
    const year_month back = year_month{max.year(), max.month()} - months{3};
    // May name a day that does not exist, hence the ok() test. With maxDate 2025-05-31, back is
    // February 2025, the 31st fails and the 28th is taken, so the preset starts on 2025-03-01.
    const year_month_day sameDay{back / max.day()};
    const Day threeBack = sameDay.ok() ? sys_days{sameDay} : sys_days{back / last};
    // Both ends belong to a range, so seven days reach 6 back and thirty reach 29 back: with
    // maxDate 2025-03-31 they start on 03-25 and 03-02.
    return {
        {"Última semana", maxDate - days{6}, maxDate},
        {"Último mes", maxDate - days{29}, maxDate},
        {"Mes anterior", previousMonth, monthStart - days{1}},
        {"Últimos 3 meses", threeBack + days{1}, maxDate},
        {"Todo el histórico", minDate, maxDate},
    };
}

std::string DateRangeCalendar::Describe(Day day) {
    const year_month_day ymd{day};
    const unsigned m = static_cast<unsigned>(ymd.month());
    // The month is cut to its first three bytes, "marzo" to "mar", which relies on the names being
    // ASCII.
    return fmt::format("{} {:02} {} {:04}", core::common::SpanishDates::WeekdayAbbreviations[WeekdayIndex(day)], static_cast<unsigned>(ymd.day()),
                       MonthName(m).substr(0, 3), static_cast<int>(ymd.year()));
}

std::string DateRangeCalendar::SummaryText() const {
    if (pending_) return "Desde " + Describe(*pending_) + "  ·  elige el último día";
    // Both ends count: from the 3rd to the 5th the difference is 2 and the text says 3.
    if (From && To)
        return "Desde " + Describe(*From) + "   Hasta " + Describe(*To) + "   ·   " +
               std::to_string((*To - *From).count() + 1) + " días";
    return "Elige el primer día";
}

bool DateRangeCalendar::HasData(Day day) const {
    // An empty set differs from no set: with it no day has data, while without a set the limits
    // alone decide.
    return MinDate <= day && day <= MaxDate && (!DaysWithData || DaysWithData->contains(day));
}

void DateRangeCalendar::SetRange(Day a, Day b) {
    if (b < a) std::swap(a, b);
    // std::clamp needs its lower bound not above the upper one. Should MaxDate lie before MinDate,
    // the upper bound becomes MinDate and both days end up there.
    const auto inside = [this](Day d) { return std::clamp(d, MinDate, std::max(MinDate, MaxDate)); };
    From = inside(a);
    To = inside(b);
    // A preset can be clicked after a first day was picked; without this the views and the summary
    // would still show that day as pending.
    pending_.reset();
    // Puts the last day's month at the right: a range ending in March shows February and March. If
    // it ends in MinDate's own month, that month stays at the left.
    displayed_ = std::max(AddMonths(FirstOfMonth(*To), -1), FirstOfMonth(MinDate));
    Render();
    // Comes last, when range, views and summary agree, so the callback can read them.
    if (Changed) Changed();
}

void DateRangeCalendar::Pick(Day day) {
    if (pending_) {
        // Copied before the reset clears it. The second day may be the earlier one, as SetRange
        // sorts them, or the same one, which gives a range of one day.
        const Day start = *pending_;
        pending_.reset();
        SetRange(start, day);
        return;
    }
    pending_ = day;
    // The old range goes at the first click, and Changed is not called until the second click
    // completes a new one.
    From.reset();
    To.reset();
    Render();
}

void DateRangeCalendar::BuildPresets() {
    // Stops at one item, the trailing stretch.
    while (presets_->count() > 1) {
        QLayoutItem* item = presets_->takeAt(0);
        if (QWidget* w = item->widget()) {
            w->setParent(nullptr);
            // takeAt hands over the layout item but does not delete its widget. The widget goes
            // later, since its own click handler may still be running.
            w->deleteLater();
        }
        delete item;
    }
    int at = 0;
    for (const Preset& preset : Presets(MinDate, MaxDate)) {
        auto* button = new QPushButton();
        button->setObjectName(QStringLiteral("preset"));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setStyleSheet(
            // Narrower padding and a size smaller than the theme's, so that every label fits the column.
            QStringLiteral("QPushButton { background: #222933; border: 1px solid #2c3440; text-align: left; "
                           "padding: 6px 8px; font-size: 12px; }"));
        ButtonIcons::SetText(button, Q(preset.Label), Q(DialogKit::CalendarIcon));
        // The preset is captured by value because the vector it comes from dies with the loop.
        // SetRange moves the ends into the span, so a preset reaching back before MinDate is cut
        // there.
        connect(button, &QPushButton::clicked, this, [this, preset] { SetRange(preset.First, preset.Last); });
        presets_->insertWidget(at++, button);
    }
}

std::vector<QPushButton*> DateRangeCalendar::PresetButtons() const {
    std::vector<QPushButton*> out;
    // The stretch has no widget, so the cast gives null for it and it is left out.
    for (int i = 0; i < presets_->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(presets_->itemAt(i)->widget())) out.push_back(b);
    return out;
}

void DateRangeCalendar::Render() {
    // Both views are null on the first call. Later calls replace every day button and arrow, so
    // pointers got from DayButton, PreviousButton or NextButton must not be kept across a Render.
    for (QWidget* old : {leftMonth_, rightMonth_})
        if (old) {
            // A day button of the old view may be running this; it goes once the click returns.
            old->setParent(nullptr);
            old->deleteLater();
        }
    leftMonth_ = MonthView(displayed_, true);
    rightMonth_ = MonthView(AddMonths(displayed_, 1), false);
    months_->addWidget(leftMonth_, 0, 0, Qt::AlignTop);
    months_->addWidget(rightMonth_, 0, 1, Qt::AlignTop);
    summary_->setText(Q(SummaryText()));
}

QWidget* DateRangeCalendar::MonthView(Day month, bool left) {
    auto* view = new QWidget();
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QGridLayout();
    header->setContentsMargins(0, 0, 0, 6);
    // Each view hides one of its arrows; the fixed width of both side columns keeps the title
    // centred all the same.
    header->setColumnMinimumWidth(0, 30);
    header->setColumnMinimumWidth(2, 30);
    header->setColumnStretch(1, 1);
    const auto arrow = [](const char* text, const char* name) {
        auto* b = new QPushButton(QString::fromUtf8(text));
        b->setObjectName(QLatin1String(name));
        b->setFixedSize(30, 28);
        b->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
        return b;
    };
    auto* back = arrow("‹", "previousMonth");
    auto* forward = arrow("›", "nextMonth");
    back->setVisible(left);
    forward->setVisible(!left);
    // Each test counts in the view that shows the arrow: back compares the left month, forward the
    // right one. With MaxDate in March 2025 and March at the right, April lies past the limit and
    // forward is disabled.
    back->setEnabled(month > FirstOfMonth(MinDate));
    forward->setEnabled(AddMonths(month, 1) <= FirstOfMonth(MaxDate));
    // Both handlers work on displayed_, the left month, whichever view holds the arrow.
    connect(back, &QPushButton::clicked, this, [this] {
        displayed_ = AddMonths(displayed_, -1);
        Render();
    });
    connect(forward, &QPushButton::clicked, this, [this] {
        displayed_ = AddMonths(displayed_, 1);
        Render();
    });
    // Only the arrow that is visible in its view is kept for PreviousButton and NextButton.
    if (left) previous_ = back;
    else next_ = forward;
    auto* title = new QLabel(Q(Title(month)));
    title->setObjectName(QStringLiteral("monthTitle"));
    title->setAlignment(Qt::AlignCenter);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: #e8ecf1;"));
    header->addWidget(back, 0, 0);
    header->addWidget(title, 0, 1);
    header->addWidget(forward, 0, 2);
    layout->addLayout(header);

    auto* grid = new QGridLayout();
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    for (int c = 0; c < 7; ++c) {
        grid->setColumnStretch(c, 1);
        auto* head = new QLabel(Q(ColumnHeads[static_cast<std::size_t>(c)]));
        head->setAlignment(Qt::AlignCenter);
        QFont f = head->font();
        f.setPixelSize(11);
        head->setFont(f);
        head->setStyleSheet(QStringLiteral("color: #93a0b1; margin: 2px 0px;"));
        grid->addWidget(head, 0, c);
    }

    const QColor blue = DialogKit::Blue;
    const QColor inside = DialogKit::Mix(DialogKit::Blue, DialogKit::ColorOf(DialogKit::CardBackground), 0.28);
    const year_month_day ymd{month};
    const unsigned length = static_cast<unsigned>(year_month_day_last{ymd.year() / ymd.month() / last}.day());
    // Counts cells from the Monday of the first week. 1 March 2025 is a Saturday, so it starts at
    // 5; the 3rd gets cell 7, which is column 0 of row 2, as row 0 holds the column heads.
    unsigned cell = WeekdayIndex(month);
    for (unsigned d = 1; d <= length; ++d, ++cell) {
        const Day day = month + days{d - 1};
        const bool available = HasData(day);
        // While a start is pending it is the only endpoint. Without a range, comparing a day with
        // an empty optional is false, so nothing is marked.
        const bool endpoint = pending_ ? day == *pending_ : (day == From || day == To);
        const bool within = !pending_ && From && To && *From <= day && day <= *To;
        const unsigned weekdayIndex = WeekdayIndex(day);

        auto* button = new QPushButton(QString::number(d));
        const year_month_day date{day};
        // DayButton searches for this name, so both must use the same format.
        button->setObjectName(QString::fromStdString(fmt::format("day-{:04}-{:02}-{:02}", static_cast<int>(date.year()),
                                                                 static_cast<unsigned>(date.month()), d)));
        button->setFixedHeight(32);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setEnabled(available);
        QString background = QStringLiteral("transparent");
        // The endpoint test comes first because within also covers the two ends.
        if (endpoint) background = blue.name();
        else if (within) background = inside.name();
        QString colour;
        if (endpoint) colour = QStringLiteral("white");
        else if (!available) colour = Q(UnavailableText);
        else if (weekdayIndex >= 5) colour = Q(WeekendText);
        else colour = Q(DialogKit::StrongText);
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %3px; "
                                             "padding: 0px; }")
                                  .arg(background, colour)
                                  .arg(endpoint ? 6 : 0));
        QFont font = button->font();
        font.setWeight(endpoint ? QFont::DemiBold : QFont::Normal);
        // An endpoint can fall on a day without data, since SetRange checks only the limits; it is
        // then drawn as an endpoint, without the strike.
        font.setStrikeOut(!available && !endpoint);
        button->setFont(font);
        connect(button, &QPushButton::clicked, this, [this, day] { Pick(day); });
        grid->addWidget(button, 1 + static_cast<int>(cell / 7), static_cast<int>(cell % 7));
    }
    layout->addLayout(grid);
    return view;
}

QPushButton* DateRangeCalendar::DayButton(Day day) const {
    const year_month_day date{day};
    const QString name = QString::fromStdString(fmt::format("day-{:04}-{:02}-{:02}", static_cast<int>(date.year()),
                                                            static_cast<unsigned>(date.month()),
                                                            static_cast<unsigned>(date.day())));
    // Only the current views are searched; replaced ones that still wait for deletion are no
    // longer reachable from here.
    for (QWidget* view : {leftMonth_, rightMonth_})
        if (view)
            if (auto* b = view->findChild<QPushButton*>(name)) return b;
    return nullptr;
}

}  // namespace vc::app
