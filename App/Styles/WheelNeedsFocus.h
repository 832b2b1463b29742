#pragma once
// Spin boxes and drop-down lists take the mouse wheel only while they have the keyboard focus: a
// wheel turned over one that has no focus scrolls the page around it (or goes to its parents), so
// that scrolling a dialog never changes a value under the pointer. The wheel no longer gives them
// the focus either. Installed once on the application by the theme. UI thread.

#include <QObject>

class QApplication;
class QWidget;

namespace vc::app::styles {

class WheelNeedsFocus final : public QObject {
    Q_OBJECT
public:
    static void Install(QApplication& application);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
    static void UseStrongFocus(QWidget* widget);
};

}  // namespace vc::app::styles
