#pragma once
// The toolkit's application of the desktop program: an exception that escapes an event handler
// on the UI thread is logged and swallowed, so that the UI thread goes on.

#include <QApplication>

namespace vc::app {

class GuiApplication final : public QApplication {
public:
    GuiApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace vc::app
