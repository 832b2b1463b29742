#pragma once
// Waiting in Qt tests: runs the event loop until a condition holds or a real-time limit passes
// (generous: the tests run in parallel on busy two-core machines).

#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QEventLoop>

namespace vc::test {

// The answer of the last look: a condition that may turn back (two charts that agree until the next
// burst) is not asked twice.
template <class F>
bool RunUntil(F done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace vc::test
