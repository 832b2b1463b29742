#pragma once
// Waiting in Qt tests: runs the event loop until a condition holds or a real-time limit passes
// (generous: the tests run in parallel on busy two-core machines).

#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QEventLoop>

namespace vc::test {

// The condition is asked once per turn and its last answer is the result: a condition that reads
// changing state (two charts fed while they are read) is never asked again after it held.
template <class F>
bool RunUntil(F done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace vc::test
