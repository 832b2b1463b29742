/*
 * Wraps Qt's event delivery in a catch-all, since Qt does not support exceptions passing through
 * its event loop.
 */
#include "App/GuiApplication.h"

#include <exception>

#include "Core/Common/AppLog.h"

namespace vc::app {

GuiApplication::GuiApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuiApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        core::common::AppLog::Uncaught("hilo de la interfaz", std::current_exception());
        // Reports the event as handled.
        return true;
    }
}

}  // namespace vc::app
