/*
 * Asks for a whole number of days and hands it to a callback once the dialog has ended. The box
 * tolerates a number above the top while it is typed, and DaysFrom turns whatever is in it into a
 * valid count when the load button is clicked. That click must store the result before it ends the
 * dialog, because AskAsync reads the result from the finished signal.
 */
#include "App/Dialogs/HistoryDaysDialog.h"

#include <algorithm>
#include <cmath>

#include <QFrame>
#include <QPushButton>
#include <QSpinBox>

#include "App/Dialogs/DialogKit.h"
#include "App/Utf8.h"
#include "Core/Market/HistoryDaysChoices.h"

namespace vc::app {

namespace {

// Takes a typed number above the top while typing; it becomes the top when the box is left or the
// days are taken.
class DaysBox final : public QSpinBox {
public:
    // The base class calls a number above the maximum Invalid, which would refuse the keystroke;
    // Intermediate lets it stand. With a top of 3650, "5000" can be typed in full. Text that is no
    // number, or too large for a long long, stays Invalid.
    QValidator::State validate(QString& text, int& position) const override {
        const QValidator::State state = QSpinBox::validate(text, position);
        if (state != QValidator::Invalid) return state;
        bool number = false;
        const long long value = text.trimmed().toLongLong(&number);
        return number && value > maximum() ? QValidator::Intermediate : state;
    }
    // Qt calls this when editing ends on text that is not yet acceptable, so "5000" becomes "3650"
    // here instead of falling back to an earlier value.
    void fixup(QString& text) const override {
        bool number = false;
        const long long value = text.trimmed().toLongLong(&number);
        if (number && value > maximum()) text = QString::number(maximum());
        else QSpinBox::fixup(text);
    }
};

}  // namespace

// The starting days pass through the same limits as a typed value. 12.9 gives 12, 0.5 gives 1 and
// 5000 gives 3650.
int HistoryDaysDialog::DaysFrom(std::optional<double> boxValue, int startingDays) {
    using core::market::HistoryDaysChoices;
    const double value = boxValue.value_or(startingDays);
    if (!(value >= 1)) return 1;  // 0, negatives and NaN
    // Tested before the cast, since converting a double beyond the range of int is undefined.
    if (value >= HistoryDaysChoices::MaxDays) return HistoryDaysChoices::MaxDays;
    return HistoryDaysChoices::Clamp(static_cast<int>(std::trunc(value)));
}

HistoryDaysDialog::HistoryDaysDialog(QWidget* parent, int currentDays) : QDialog(parent), startingDays_(currentDays) {
    setWindowTitle(QStringLiteral("Días de histórico"));
    setFixedWidth(520);

    box_ = new DaysBox();
    box_->setObjectName(QStringLiteral("historyDaysBox"));
    box_->setRange(1, core::market::HistoryDaysChoices::MaxDays);
    box_->setSingleStep(1);
    box_->setValue(currentDays);
    box_->setMinimumHeight(34);

    cancel_ = DialogKit::Action(QStringLiteral("Cancelar"), Q(DialogKit::CloseIcon), false, 112);
    cancel_->setObjectName(QStringLiteral("historyDaysCancel"));
    // Keeps Enter from triggering the cancel button when it has the focus.
    cancel_->setAutoDefault(false);
    load_ = DialogKit::Action(QStringLiteral("Cargar"), Q(DialogKit::DownloadIcon), true, 112);
    load_->setObjectName(QStringLiteral("historyDaysLoad"));

    QWidget* page = DialogKit::Page({DialogKit::Section(Q(DialogKit::CalendarIcon), QStringLiteral("Histórico"),
                                                        DialogKit::Blue,
                                                        {DialogKit::Field(QStringLiteral("Días a cargar"), box_)})});
    DialogKit::Frame(this, Q(DialogKit::CalendarIcon), QStringLiteral("Días de histórico"),
                     QStringLiteral("Cuántos días de velas se cargan en este gráfico, de 1 a 3650."), DialogKit::Blue,
                     page, nullptr, {cancel_, load_});
    load_->setDefault(true);  // once it is inside the dialog
    connect(load_, &QPushButton::clicked, this, [this] {
        // Reads the text, not the value, because the two differ while the text is empty or above
        // the top. Empty text leaves the value unset and so yields the starting days; text that
        // does not parse falls back to the box's last value.
        const QString text = box_->cleanText().trimmed();
        std::optional<double> value;
        bool number = false;
        const double typed = text.toDouble(&number);
        if (!text.isEmpty()) value = number ? typed : box_->value();
        result_ = DaysFrom(value, startingDays_);
        accept();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        result_.reset();
        reject();
    });
    adjustSize();
    setFixedHeight(sizeHint().height());
}

HistoryDaysDialog* HistoryDaysDialog::AskAsync(QWidget* parent, int currentDays,
                                               std::function<void(std::optional<int>)> done) {
    auto* dialog = new HistoryDaysDialog(parent, currentDays);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Accepting, rejecting and closing the window all end in this signal. Without a click on the
    // load button the result is still empty, which tells the caller nothing was chosen.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int) {
        if (done) done(dialog->Result());
    });
    dialog->open();
    return dialog;
}

}  // namespace vc::app
