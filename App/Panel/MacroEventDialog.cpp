/*
 * Builds the explanation window for one macro event. The constructor turns the event into a few
 * wrapped labels, stacks them in one section card and hands that card, the subtitle and the close
 * button to the dialog kit's frame. The height is fixed last, because it depends on how the texts
 * wrap at the dialog's fixed width.
 */
#include "App/Panel/MacroEventDialog.h"

#include <fmt/format.h>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "App/Dialogs/DialogKit.h"
#include "App/Utf8.h"
#include "Core/Common/SpanishDates.h"
#include "Core/Macro/MacroCalendar.h"
#include "Core/Macro/MacroImpact.h"

namespace vc::app::panel {

using core::macro::MacroCalendar;

namespace {

constexpr int BodyMargin = 24;  // the dialog kit's side margin of the body
constexpr int SectionPadding = 16;  // the section card's inner margin

// The colour goes into a style sheet as text, so it must be written in a form style sheets accept.
// The object name lets a label be found among the dialog's children.
QLabel* Text(const QString& text, std::string_view colour, const char* name) {
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(Q(colour)));
    return label;
}

}  // namespace

QString MacroEventDialog::SubtitleOf(const core::macro::MacroEvent& event, const core::common::TimeZone& zone) {
    const auto local = MacroCalendar::LocalTime(zone, event.Time);
    // Flooring to days gives local midnight, from which both the date and the weekday come; what
    // remains is the time of day. Seconds are cut off, not rounded: 14:30:45 shows as 14:30.
    const auto day = std::chrono::floor<std::chrono::days>(local);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss time(std::chrono::floor<std::chrono::minutes>(local - day));
    // The day of the month is printed as a plain number, while hours and minutes are padded to two
    // digits: day 5 at 8:05 gives "5" and "08:05".
    return Q(fmt::format("{} · {} {} {}, {:02}:{:02} · impacto {}", event.Currency,
                         core::common::SpanishDates::WeekdayName(std::chrono::weekday{day}),
                         static_cast<unsigned>(date.day()), core::common::SpanishDates::MonthAbbreviation(date.month()),
                         time.hours().count(), time.minutes().count(), event.Impact));
}

MacroEventDialog::MacroEventDialog(const core::macro::MacroEvent& event, QWidget* parent,
                                   const std::optional<core::common::TimeZone>& zone)
    : QDialog(parent) {
    const QString title = Q(event.Title);
    setWindowTitle(title);
    setFixedWidth(Width);
    setSizeGripEnabled(false);
    const QColor accent = DialogKit::ColorOf(core::macro::MacroImpact::ColorOf(event.Impact));
    const core::macro::MacroExplanation explanation = MacroCalendar::Explain(event);

    std::vector<QWidget*> lines = {
        Text(QStringLiteral("Previsión / anterior: ") + Q(MacroCalendar::ForecastText(event)), DialogKit::StrongText,
             "macroFigures"),
        Text(Q(explanation.Text), DialogKit::StrongText, "macroExplanation")};
    // An event without a direction gets no such line. With one, a `Direction` above zero reads as
    // bullish and any other value as bearish.
    if (explanation.HasDirection)
        lines.push_back(Text(explanation.Direction > 0
                                 ? QStringLiteral("Una cifra mayor que la anterior se interpreta como alcista.")
                                 : QStringLiteral("Una cifra mayor que la anterior se interpreta como bajista."),
                             DialogKit::SecondaryText, "macroDirection"));
    auto* stack = new QWidget();
    auto* stackLayout = new QVBoxLayout(stack);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    stackLayout->setSpacing(8);
    for (QWidget* line : lines) stackLayout->addWidget(line);
    auto* section = DialogKit::Section(Q(DialogKit::InfoIcon), QStringLiteral("Qué es y cómo afecta"), accent, {stack});

    close_ = DialogKit::Action(QStringLiteral("Cerrar"), Q(DialogKit::CloseIcon), true, 112);
    close_->setObjectName(QStringLiteral("macroClose"));
    // As the default button it also answers the Enter key.
    close_->setDefault(true);
    close_->setAutoDefault(true);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);

    // Without a zone from the caller, the subtitle uses the computer's own.
    DialogKit::Frame(this, Q(DialogKit::CalendarIcon), title,
                     SubtitleOf(event, zone ? *zone : core::common::TimeZone::Local()), accent, section, nullptr,
                     {close_});
    // Wrapped texts inside the scrolling body do not ask for their height at the dialog's width:
    // give each its height, so that the explanation shows whole.
    for (QWidget* line : lines) {
        // The cast holds because each entry of `lines` comes from Text, which returns a QLabel; a
        // widget of another type added to `lines` would break it.
        auto* label = static_cast<QLabel*>(line);
        // The text width is 600 - 2 * 24 - 2 * 16 = 520. If the kit's margin or the card's padding
        // changes, the constants above must follow, or the heights are computed for the wrong
        // wrapping.
        label->setMinimumHeight(label->heightForWidth(Width - 2 * BodyMargin - 2 * SectionPadding));
    }
    // Runs after the minimum heights are set, so that the size hint includes them; the fixed
    // height then prevents resizing, as the width is already fixed.
    adjustSize();
    setFixedHeight(sizeHint().height());
}

}  // namespace vc::app::panel
