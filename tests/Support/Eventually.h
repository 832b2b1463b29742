#pragma once
// Waiting in tests for something another thread makes true, with a generous real-time limit
// instead of a fixed sleep (sanitized runs on a busy two-core machine are slow).

#include <chrono>
#include <thread>

namespace vc::test {

template <class Predicate>
bool Eventually(Predicate&& predicate, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace vc::test
