#pragma once
// Three headless checks of a running Trader Workstation or IB Gateway, each writing a plain-text
// report (UTF-8 with a byte-order mark, one "HH:mm:ss.fff  message" line per step, LF endings):
//  - Run: does the gateway answer, which account and positions does it report, do trade ticks of
//    the ES front contract arrive?
//  - RunBackfill: how many trade ticks of the last minutes can be fetched, in how many requests
//    and how long, and are they in time order?
//  - RunEngine: does the live path of the program (connection service, feed driver, chart engine)
//    turn gateway data into candles?
// Each blocks the calling thread, releases what it made on every way out and writes the report at
// the end; a step that fails is reported as a line and the mode goes on to its end.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "App/Diagnostics/IbkrProbeOptions.h"

namespace vc::ibkr {
class TwsGateway;
}

namespace vc::app::diagnostics {

class IbkrProbe {
public:
    static constexpr std::int32_t RunClientId = 90;
    static constexpr std::int32_t EngineClientId = 91;
    static constexpr std::int32_t BackfillClientId = 92;
    static constexpr int MaxBackfillRequests = 1500;

    using Options = IbkrProbeOptions;

    using LineWriter = std::function<void(const std::string& message)>;

    static void Run(const std::filesystem::path& report, const std::string& host, int port,
                    const Options& options = {});
    static void RunBackfill(const std::filesystem::path& report, const std::string& host, int port, int minutes,
                            const Options& options = {});
    static void RunEngine(const std::filesystem::path& report, const std::string& host, int port,
                          const Options& options = {});

    // The tick stage of Run on a connected gateway.
    static void ProbeTicks(const std::shared_ptr<ibkr::TwsGateway>& gateway, const LineWriter& line,
                           const Options& options = {});
};

}  // namespace vc::app::diagnostics
