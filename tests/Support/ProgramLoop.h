#pragma once
// The program's own event loop, for tests that end an application the way the system does: the
// end the application posts (QCoreApplication::exit) is taken by a running QApplication::exec, as
// in the program. Taken outside one, by processEvents, it would leave the thread's quit flag set,
// and every later QDialog::exec of the process would return at once.

#include <chrono>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace vc::test {

// Runs the application's event loop until something ends it; its exit code, or 99 once the limit
// passes (a safety net that dies with the call, so it cannot end a later test's loop).
inline int RunProgramLoop(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    safety.start(limit);
    return QCoreApplication::exec();
}

// Whether the thread's quit flag is left set, after the events still on their way (an exit among
// them sets it): a nested event loop, a dialog's exec, then returns at once.
inline bool QuitFlagLeft() {
    const auto returnsAtOnce = [] {
        QEventLoop probe;
        QTimer::singleShot(0, &probe, [&] { probe.exit(0); });
        return probe.exec() == -1;
    };
    return returnsAtOnce() || returnsAtOnce();
}

}  // namespace vc::test
