#pragma once
// "--crt-backtest": the candle-range pattern backtest over every trade recorded for one symbol,
// without a window or the application log. The recorded ticks are streamed into the candles of
// the timeframe; the backtest settles a trade from a candle's ticks only when they add up to the
// candle's volume (2 %, at least one contract).

#include <filesystem>
#include <iosfwd>
#include <string_view>

namespace vc::app::diagnostics {

class CrtBacktestProbe {
public:
    static constexpr double RiskRewardRatio = 1.5;

    // Prints the count line, the result's lines and the summary line to `out`; 0. An unknown
    // symbol or timeframe, or a tick store ("ticks.sqlite" in the data folder) that cannot be
    // opened or read, is told on `err` in Spanish; 1.
    static int Run(std::string_view symbol, std::string_view timeframeCode, int windowBars,
                   const std::filesystem::path& dataFolder, std::ostream& out, std::ostream& err);
};

}  // namespace vc::app::diagnostics
