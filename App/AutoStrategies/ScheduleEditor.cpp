/*
 * Edits a list of time slots, held in slots_ as minutes since midnight, and turns it into schedule
 * text and back. Adding, removing, choosing a preset or setting a text changes the list and
 * rebuilds the rows, while picking a time only writes to its slot and validates again, so the box
 * in use is not replaced. Validation colours the wrong rows and shows a message but blocks
 * nothing; a caller sees unusable slots as an empty text.
 */
#include "App/AutoStrategies/ScheduleEditor.h"

#include <algorithm>

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "App/Widgets/ButtonIcons.h"
#include "App/Utf8.h"
#include "Core/AutoStrategies/SessionSchedule.h"

namespace vc::app::autostrategies {

namespace {

using core::autostrategies::SessionSchedule;
using core::autostrategies::SessionWindow;

constexpr std::string_view PlusIcon = "M8,3 V13 M3,8 H13";
constexpr std::string_view RemoveIcon = "M3.5,3.5 L12.5,12.5 M12.5,3.5 L3.5,12.5";
// In minutes: 1440 is 24:00, which is valid as an end only. The last start, 1425, is 23:45 and
// leaves room for one step of 15 minutes.
constexpr std::int32_t DayEnd = 1440;
constexpr std::int32_t LastStart = 1425;

QLabel* SmallLabel(const QString& text) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(12);
    label->setFont(font);
    return label;
}

std::vector<ScheduleEditor::Slot> SlotsOf(const std::vector<SessionWindow>& windows) {
    std::vector<ScheduleEditor::Slot> slots;
    for (const SessionWindow& w : windows) slots.push_back({w.Start, w.End});
    return slots;
}

}  // namespace

ScheduleEditor::ScheduleEditor(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* rowsPanel = new QWidget();
    rows_ = new QVBoxLayout(rowsPanel);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(4);
    layout->addWidget(rowsPanel);

    error_ = new QLabel();
    error_->setObjectName(QStringLiteral("scheduleError"));
    error_->setWordWrap(true);
    QFont errorFont = error_->font();
    errorFont.setPixelSize(11);
    error_->setFont(errorFont);
    error_->setStyleSheet(QStringLiteral("color: %1;").arg(Q(ErrorColor)));
    error_->hide();
    layout->addWidget(error_);

    add_ = new QPushButton(QStringLiteral("Añadir tramo"));
    add_->setObjectName(QStringLiteral("scheduleAdd"));
    // Inside a dialog, an auto-default button could be pressed by the Enter key and add a slot
    // unasked.
    add_->setAutoDefault(false);
    add_->setStyleSheet(QStringLiteral("QPushButton { padding: 4px 10px; }"));
    ButtonIcons::WithIcon(add_, Q(PlusIcon));
    layout->addWidget(add_, 0, Qt::AlignLeft);
    connect(add_, &QPushButton::clicked, this, [this] { AddSlot(); });

    auto* presetRow = new QHBoxLayout();
    presetRow->setSpacing(6);
    struct PresetText {
        const char* Label;
        std::int32_t Start, End;
    };
    // In minutes since midnight, 480 is 08:00, 840 is 14:00 and 1260 is 21:00.
    for (const PresetText& p : {PresetText{"Todo el día 8-21", 480, 1260}, PresetText{"Mañana 8-14", 480, 840},
                                PresetText{"Tarde 14-21", 840, 1260}}) {
        auto* button = new QPushButton(QString::fromUtf8(p.Label));
        button->setAutoDefault(false);
        QFont font = button->font();
        font.setPixelSize(11);
        button->setFont(font);
        button->setStyleSheet(QStringLiteral("QPushButton { padding: 3px 8px; }"));
        connect(button, &QPushButton::clicked, this, [this, p] { Preset(p.Start, p.End); });
        presetRow->addWidget(button);
        presets_.push_back(button);
    }
    presetRow->addStretch(1);
    layout->addLayout(presetRow);

    // Needs rows_ and error_, so it comes after both have been created.
    SetText(std::string(SessionSchedule::Default));
}

// Formats the slots, parses the outcome and formats it again, so the parser decides what is valid.
// The result is either a text it has accepted or an empty string.
std::string ScheduleEditor::Text() const {
    std::vector<SessionWindow> windows;
    for (const Slot& s : slots_) windows.push_back({s.Start, s.End});
    const auto parsed = SessionSchedule::TryParse(SessionSchedule::Format(windows));
    return parsed ? SessionSchedule::Format(*parsed) : std::string();
}

void ScheduleEditor::SetText(const std::string& text) {
    auto parsed = SessionSchedule::TryParse(text);
    // The default has to parse, because the result is dereferenced next without another test.
    if (!parsed) parsed = SessionSchedule::TryParse(SessionSchedule::Default);
    slots_ = SlotsOf(*parsed);
    Rebuild();
}

// The new slot starts at the latest end and lasts two hours: after 08:00 to 14:00 comes 14:00 to
// 16:00, and an empty list gets 06:00 to 08:00. After a slot that ends at 24:00 the limits give
// 23:45 to 24:00, which Validate reports as an overlap.
void ScheduleEditor::AddSlot() {
    std::int32_t start = 360;
    if (!slots_.empty()) {
        start = 0;
        for (const Slot& s : slots_) start = std::max(start, s.End);
        start = std::min(start, LastStart);
    }
    slots_.push_back({start, std::min(start + 120, DayEnd)});
    Rebuild();
}

void ScheduleEditor::Preset(std::int32_t start, std::int32_t end) {
    slots_ = {{start, end}};
    Rebuild();
}

void ScheduleEditor::Rebuild() {
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            // Rebuild can run inside the click of a remove button in one of these rows, so the row
            // must survive until that signal has returned. Hiding it first keeps it from showing
            // beside the new ones.
            w->deleteLater();
        }
        delete item;
    }
    // frames_ runs parallel to slots_: Validate colours the frame at the index of the slot it has
    // checked.
    frames_.clear();
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        QFrame* frame = RowFor(i);
        rows_->addWidget(frame);
        frame->show();  // at once, not at the next turn of the event loop
        frames_.push_back(frame);
    }
    Validate();
}

// The handlers keep the slot's index, which stays right because each change in the number of slots
// rebuilds the rows.
QFrame* ScheduleEditor::RowFor(std::size_t index) {
    auto* frame = new QFrame();
    frame->setObjectName(QStringLiteral("scheduleRow"));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(8);
    auto* from = SmallLabel(QStringLiteral("De"));
    row->addWidget(from, 0, Qt::AlignVCenter);
    QComboBox* start = TimeBox(slots_[index].Start, 0, LastStart);
    start->setObjectName(QStringLiteral("scheduleStart"));
    row->addWidget(start);
    row->addWidget(SmallLabel(QStringLiteral("a")), 0, Qt::AlignVCenter);
    QComboBox* end = TimeBox(slots_[index].End, 15, DayEnd);
    end->setObjectName(QStringLiteral("scheduleEnd"));
    row->addWidget(end);
    auto* remove = new QPushButton();
    remove->setObjectName(QStringLiteral("scheduleRemove"));
    remove->setAutoDefault(false);
    remove->setMinimumSize(26, 26);
    remove->setToolTip(QStringLiteral("Quitar este tramo"));
    remove->setStyleSheet(QStringLiteral("QPushButton { padding: 4px; background: transparent; border: none; }"));
    ButtonIcons::WithIcon(remove, Q(RemoveIcon));
    row->addWidget(remove);
    row->addStretch(1);

    // Connected after TimeBox has selected the initial time, so building a row does not count as
    // an edit. The index is tested because a dropped row lives on until its deferred deletion.
    connect(start, &QComboBox::currentTextChanged, this, [this, index](const QString& item) {
        if (const auto minutes = Parse(item); minutes && index < slots_.size()) {
            slots_[index].Start = *minutes;
            Validate();
        }
    });
    connect(end, &QComboBox::currentTextChanged, this, [this, index](const QString& item) {
        if (const auto minutes = Parse(item); minutes && index < slots_.size()) {
            slots_[index].End = *minutes;
            Validate();
        }
    });
    connect(remove, &QPushButton::clicked, this, [this, index] {
        if (index >= slots_.size()) return;
        slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(index));
        Rebuild();
    });
    return frame;
}

void ScheduleEditor::Validate() {
    QString message;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const Slot& s = slots_[i];
        // Equal times count as reversed, so a slot of no length is invalid.
        const bool reversed = s.Start >= s.End;
        bool overlaps = false;
        // Ends are exclusive: 08:00 to 14:00 and 14:00 to 21:00 only touch and do not overlap. Two
        // identical slots do, and both are marked.
        for (std::size_t j = 0; j < slots_.size() && !overlaps; ++j)
            overlaps = j != i && s.Start < slots_[j].End && slots_[j].Start < s.End;
        const bool invalid = reversed || overlaps;
        if (i < frames_.size()) {
            QFrame* frame = frames_[i];
            frame->setProperty("invalid", invalid);
            frame->setStyleSheet(QStringLiteral("#scheduleRow { background: %1; border: 1px solid #2c3440; "
                                                "border-radius: 4px; }")
                                     .arg(invalid ? Q(InvalidBackground) : QStringLiteral("transparent")));
        }
        // The first wrong slot decides the message, though all the wrong rows are coloured.
        if (invalid && message.isEmpty())
            message = reversed ? QStringLiteral("Un tramo termina antes de empezar.")
                               : QStringLiteral("Hay tramos que se solapan.");
    }
    if (slots_.empty()) message = QStringLiteral("Añade al menos un tramo.");
    error_->setText(message);
    error_->setVisible(!message.isEmpty());
}

// 65 gives 01:05 and 1440 gives 24:00. The padding to two digits is what lets TimeBox sort its
// entries as text.
QString ScheduleEditor::Clock(std::int32_t minutes) {
    return QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Reverses Clock, so 24:00 gives 1440. Text that is not two whole numbers around one colon gives
// none, but the range is not checked, since the boxes offer only entries made by Clock.
std::optional<std::int32_t> ScheduleEditor::Parse(const QString& item) {
    const QStringList parts = item.split(QLatin1Char(':'));
    if (parts.size() != 2) return std::nullopt;
    bool hoursOk = false, minutesOk = false;
    const int hours = parts[0].toInt(&hoursOk);
    const int minutes = parts[1].toInt(&minutesOk);
    if (!hoursOk || !minutesOk) return std::nullopt;
    return hours * 60 + minutes;
}

QComboBox* ScheduleEditor::TimeBox(std::int32_t value, std::int32_t first, std::int32_t last) {
    QStringList items;
    for (std::int32_t m = first; m <= last; m += 15) items << Clock(m);
    const QString own = Clock(value);
    // A time off the 15-minute steps, such as 08:10, gets an entry of its own. Otherwise the box
    // could not select it and would show a time that differs from the slot's.
    if (!items.contains(own)) {
        items << own;
        items.sort();
    }
    auto* box = new QComboBox();
    box->setFixedWidth(88);
    box->setMinimumHeight(28);
    QFont font = box->font();
    font.setPixelSize(12);
    box->setFont(font);
    box->setStyleSheet(QStringLiteral("QComboBox { padding: 2px 8px; }"));
    box->addItems(items);
    box->setCurrentText(own);
    return box;
}

}  // namespace vc::app::autostrategies
