#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "App/Feeds/TimerThread.h"

namespace timer_thread_test {

using namespace std::chrono;
using vc::app::feeds::TimerThread;

namespace {

// A callback held up past several periods (a busy machine): the next one still waits a whole
// period, so that a callback that sends something and the next that checks for its answer are
// never back to back.
TEST(TimerThreadTest, ALateCallbackIsFollowedAWholePeriodLater) {
    constexpr milliseconds Period{40};
    std::mutex mutex;
    std::vector<steady_clock::time_point> starts;
    std::vector<steady_clock::time_point> ends;
    TimerThread timer;
    timer.Start(
        Period,
        [&] {
            const auto start = steady_clock::now();
            bool first;
            {
                std::lock_guard lock(mutex);
                first = starts.empty();
                starts.push_back(start);
            }
            if (first) std::this_thread::sleep_for(3 * Period);
            std::lock_guard lock(mutex);
            ends.push_back(steady_clock::now());
        },
        "prueba");
    const auto until = steady_clock::now() + seconds(20);
    for (;;) {
        {
            std::lock_guard lock(mutex);
            if (ends.size() >= 2 || steady_clock::now() > until) break;
        }
        std::this_thread::sleep_for(milliseconds(5));
    }
    timer.Stop();
    ASSERT_GE(starts.size(), 2u);
    EXPECT_GE(starts[1] - ends[0], Period);
}

}  // namespace

}  // namespace timer_thread_test
