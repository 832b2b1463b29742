#pragma once
// The height of a dialog-kit dialog of fixed width that shows its whole scrolling page, within the
// kit's limit. UI thread.

class QDialog;

namespace vc::app::autostrategies {

class DialogHeight {
public:
    static void Fit(QDialog* dialog, int width);
};

}  // namespace vc::app::autostrategies
