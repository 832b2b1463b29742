#include "App/AutoStrategies/DialogHeight.h"

#include <algorithm>

#include <QDialog>
#include <QScrollArea>

#include "App/DialogKit.h"

namespace vc::app::autostrategies {

void DialogHeight::Fit(QDialog* dialog, int width) {
    dialog->setFixedWidth(width);
    // The scroll area alone asks for little: add what its page needs at this width.
    int height = dialog->sizeHint().height();
    if (const auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("dialogScroll")); scroll && scroll->widget()) {
        const QWidget* page = scroll->widget();
        const int pageHeight = page->hasHeightForWidth() ? page->heightForWidth(width) : page->sizeHint().height();
        height += pageHeight - scroll->sizeHint().height() + 2;
    }
    dialog->setFixedHeight(std::min(height, DialogKit::MaxDialogHeight()));
}

}  // namespace vc::app::autostrategies
