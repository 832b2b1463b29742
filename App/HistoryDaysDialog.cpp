/*
 * Asks for the number of days of history to load, in a fixed-size dialog with a spin box. Both
 * buttons set the result before closing, because closing emits finished, and AskAsync reads the
 * result there to hand it to its callback.
 */
#include "App/HistoryDaysDialog.h"

#include <algorithm>
#include <cmath>

#include <QFrame>
#include <QPushButton>
#include <QSpinBox>

#include "App/DialogKit.h"
#include "Core/Market/HistoryDaysChoices.h"

namespace vc::app {

namespace {
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }
}  // namespace

// Turns the box's value into whole days within the limits, falling back to the starting days when
// there is no value. Fractions are cut, not rounded: 45.9 gives 45.
int HistoryDaysDialog::DaysFrom(std::optional<double> boxValue, int startingDays) {
    using core::market::HistoryDaysChoices;
    const double value = boxValue.value_or(startingDays);
    if (!(value >= 1)) return 1;  // 0, negatives and NaN
    // Checked before the cast, since converting a double too large for int is undefined behaviour.
    if (value >= HistoryDaysChoices::MaxDays) return HistoryDaysChoices::MaxDays;
    return HistoryDaysChoices::Clamp(static_cast<int>(std::trunc(value)));
}

HistoryDaysDialog::HistoryDaysDialog(QWidget* parent, int currentDays) : QDialog(parent), startingDays_(currentDays) {
    setWindowTitle(QStringLiteral("Días de histórico"));
    setFixedWidth(520);

    box_ = new QSpinBox();
    box_->setObjectName(QStringLiteral("historyDaysBox"));
    // The range comes before the value, because a spin box clamps setValue to the range it has at
    // that moment.
    box_->setRange(1, core::market::HistoryDaysChoices::MaxDays);
    box_->setSingleStep(1);
    box_->setValue(currentDays);
    box_->setMinimumHeight(34);

    cancel_ = DialogKit::Action(QStringLiteral("Cancelar"), Q(DialogKit::CloseIcon), false, 112);
    cancel_->setObjectName(QStringLiteral("historyDaysCancel"));
    load_ = DialogKit::Action(QStringLiteral("Cargar"), Q(DialogKit::DownloadIcon), true, 112);
    load_->setObjectName(QStringLiteral("historyDaysLoad"));
    load_->setDefault(true);

    QWidget* page = DialogKit::Page({DialogKit::Section(Q(DialogKit::CalendarIcon), QStringLiteral("Histórico"),
                                                        DialogKit::Blue,
                                                        {DialogKit::Field(QStringLiteral("Días a cargar"), box_)})});
    DialogKit::Frame(this, Q(DialogKit::CalendarIcon), QStringLiteral("Días de histórico"),
                     QStringLiteral("Cuántos días de velas se cargan en este gráfico, de 1 a 3650."), DialogKit::Blue,
                     page, nullptr, {cancel_, load_});
    connect(load_, &QPushButton::clicked, this, [this] {
        const QString text = box_->cleanText().trimmed();
        std::optional<double> value;
        // An emptied box counts as no value, so DaysFrom uses the days the dialog was opened with.
        if (!text.isEmpty()) value = box_->value();
        result_ = DaysFrom(value, startingDays_);
        accept();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        result_.reset();
        reject();
    });
    adjustSize();
    // The height is fixed only once the whole content is in place, as the size hint depends on it.
    setFixedHeight(sizeHint().height());
}

// Returns at once; the answer arrives through done, empty after Cancelar. The dialog deletes
// itself after closing, so the returned pointer must not be kept beyond that.
HistoryDaysDialog* HistoryDaysDialog::AskAsync(QWidget* parent, int currentDays,
                                               std::function<void(std::optional<int>)> done) {
    auto* dialog = new HistoryDaysDialog(parent, currentDays);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int) {
        if (done) done(dialog->Result());
    });
    dialog->open();
    return dialog;
}

}  // namespace vc::app
