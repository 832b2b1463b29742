#pragma once
// Work handed from any thread (a writer thread telling a write's end) to run later on the UI
// thread; dropped when the application has already gone.

#include <utility>

#include <QCoreApplication>
#include <QMetaObject>

namespace vc::app {

template <class Work>
void LaterOnUiThread(Work work) {
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

}  // namespace vc::app
