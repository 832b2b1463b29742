// The fake gateway as a program, to point the application at by hand: it listens on 127.0.0.1
// (the given port, else a free one, printed), answers ES's contract details and its bars (5-minute
// bars of the last days for every history request), and streams a random walk of ES trades and
// quotes to every tick-by-tick subscription. Ends on SIGINT or SIGTERM.
// Arguments: [port [server version]].

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Support/FakeTws/FakeTwsGateway.h"

namespace {
volatile std::sig_atomic_t stopping = 0;
void Stop(int) { stopping = 1; }
}  // namespace

int main(int argc, char** argv) {
    using namespace std::chrono;
    vc::test::FakeTwsGateway::Script script;
    script.Port = argc > 1 ? std::atoi(argv[1]) : 0;
    if (argc > 2) script.ServerVersion = std::atoi(argv[2]);
    vc::test::FakeTwsGateway fake(script);
    vc::test::FakeContractDetails es;
    es.Contract.ConId = 649180695;
    es.Contract.Symbol = "ES";
    es.Contract.LocalSymbol = "ESZ6";
    es.Contract.LastTradeDateOrContractMonth = "21001217";
    es.Contract.Multiplier = "50";
    es.LongName = "E-mini S&P 500";
    fake.SetContractDetails({es});

    std::mt19937 random(7);
    std::normal_distribution<double> step(0, 1.2);
    const std::int64_t now = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    const std::int64_t first = now / 300 * 300 - 3 * 86400;
    double price = 6800;
    std::vector<vc::test::FakeBar> bars;
    for (std::int64_t open = first; open < now / 300 * 300; open += 300) {
        const double close = std::round((price + step(random) * 4) * 4) / 4;
        const double high = std::max(price, close) + std::round(std::abs(step(random)) * 4) / 4;
        const double low = std::min(price, close) - std::round(std::abs(step(random)) * 4) / 4;
        bars.push_back({std::to_string(open), price, high, low, close, std::to_string(800 + random() % 3000)});
        price = close;
    }
    fake.SetBars(bars);
    fake.SetGatewayTime(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
    std::printf("fake TWS en 127.0.0.1:%d\n", fake.Port());
    std::fflush(stdout);

    std::signal(SIGINT, Stop);
    std::signal(SIGTERM, Stop);
    std::uniform_int_distribution<int> size(1, 12);
    while (!stopping) {
        std::this_thread::sleep_for(milliseconds(50));
        const std::int64_t t = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
        price = std::round((price + step(random) * 0.3) * 4) / 4;
        fake.SendQuote(t, price - 0.25, price);
        fake.SendTrade(t, random() % 2 ? price : price - 0.25, std::to_string(size(random)));
        fake.SetGatewayTime(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
    }
    return 0;
}
