#pragma once
// Window tests whose trading panels run on a test's own io_context: one step runs Qt's events and
// then that context's ready handlers, again until neither has more; PumpUiAndIoUntil repeats it
// until a condition holds or a generous real-time limit passes.

#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <boost/asio/io_context.hpp>

namespace vc::test {

inline void PumpUiAndIo(boost::asio::io_context& io) {
    for (int i = 0; i < 100; ++i) {
        QCoreApplication::processEvents();
        io.restart();
        if (io.poll() == 0) break;
    }
}

template <class Condition>
bool PumpUiAndIoUntil(boost::asio::io_context& io, Condition condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    // Asked once per turn, its last answer the result (never asked again after it held).
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        PumpUiAndIo(io);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace vc::test
