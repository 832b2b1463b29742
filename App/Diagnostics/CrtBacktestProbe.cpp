/*
 * Looks up the instrument and timeframe, opens the tick store, builds candles from the symbol's
 * recorded ticks and runs the backtest over them. The steps go strictly in that order, and the
 * first failure is told on `err` and ends the run with 1. The store stays open throughout, because
 * the backtest goes back to it for the ticks of single candles.
 */
#include "App/Diagnostics/CrtBacktestProbe.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "App/Chart/CrtBacktestRunner.h"
#include "Core/Analysis/CrtTickBacktest.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Market/CandleList.h"
#include "Core/Market/FrozenCandle.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Storage/TickStore.h"

namespace vc::app::diagnostics {

using core::common::FormatNumber;
using core::common::NumberCulture;

// Lines already printed to `out` stay there when a later step fails, so the return value decides
// whether the output is complete.
int CrtBacktestProbe::Run(std::string_view symbol, std::string_view timeframeCode, int windowBars,
                          const std::filesystem::path& dataFolder, std::ostream& out, std::ostream& err) {
    const std::optional<core::market::Instrument> instrument = core::market::Instruments::Find(symbol);
    if (!instrument) {
        err << fmt::format("Instrumento desconocido: \"{}\".", symbol) << '\n';
        return 1;
    }
    const core::market::Timeframe* timeframe = core::market::Timeframes::Find(timeframeCode);
    if (!timeframe) {
        err << fmt::format("Temporalidad desconocida: \"{}\".", timeframeCode) << '\n';
        return 1;
    }
    const std::filesystem::path path = dataFolder / std::string(storage::TickStore::FileName);
    std::unique_ptr<storage::TickStore> store;
    // Opening has its own try so that its message can name the file; later errors name the
    // instrument instead.
    try {
        store = std::make_unique<storage::TickStore>(path);
    } catch (const std::exception& e) {
        err << fmt::format("No se pudo abrir el almacén de ticks \"{}\": {}", path.string(), e.what()) << '\n';
        return 1;
    }

    try {
        // The 1 added puts the end beyond the last recorded time: a last trade at 1000.0 gives
        // 1001.0. With nothing recorded the range is 0 to 1.
        const double from = store->EarliestTime(instrument->Symbol).value_or(0);
        const double to = store->LatestTime(instrument->Symbol).value_or(0) + 1;
        std::int64_t ticks = 0;
        const std::vector<core::market::FootprintCandle> built =
            store->BuildCandles(instrument->Symbol, from, to, *timeframe, instrument->TickSize, &ticks);
        auto frozen = std::make_shared<std::vector<core::market::FrozenCandle>>();
        frozen->reserve(built.size());
        for (const core::market::FootprintCandle& candle : built) frozen->push_back(core::market::FrozenCandle::From(candle));
        // Taken before `frozen` is moved into the candle list, which leaves the pointer empty.
        const auto count = static_cast<std::int32_t>(frozen->size());
        const core::market::CandleList candles(std::move(frozen), count, nullptr);
        out << fmt::format("{} {}: {} ticks, {} velas", instrument->Symbol, timeframe->Code, ticks, count) << '\n';

        const double seconds = timeframe->Seconds;
        // The callback captures the store by reference and reads a candle's ticks when the
        // backtest asks for them. A read error thrown there is meant for the catch below.
        const core::analysis::CrtBacktestResult result = core::analysis::CrtTickBacktest::Run(
            candles, windowBars, RiskRewardRatio, instrument->PointValue, instrument->TickSize,
            [&](const core::market::FrozenCandle& candle) {
                return chart::CrtBacktestRunner::TicksOf(*store, instrument->Symbol, candle, seconds);
            },
            nullptr, {});
        for (const std::string& line : result.Lines()) out << line << '\n';
        // Counts are whole numbers; points get two decimals and R three, in Spanish format.
        out << fmt::format("wins={} losses={} open={} notFilled={} pending={} unverifiable={} points={} R={}",
                           result.Wins, result.Losses, result.Open, result.NotFilled, result.Pending,
                           result.Unverifiable, FormatNumber(result.NetPoints, "0.00", NumberCulture::Spanish),
                           FormatNumber(result.NetR, "0.000", NumberCulture::Spanish))
            << '\n';
    } catch (const std::exception& e) {
        err << fmt::format("No se pudieron leer los ticks grabados de {}: {}", instrument->Symbol, e.what()) << '\n';
        return 1;
    }
    out.flush();
    return 0;
}

}  // namespace vc::app::diagnostics
