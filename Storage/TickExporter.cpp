/*
 * Walks every known instrument day by day, from its earliest to its latest tick, and writes the
 * ticks of each day as a tape. A day is loaded whole, compared with the file already there and
 * then kept or written, and the result counts both outcomes. A repeated run therefore passes over
 * full tapes and fills in what a cancelled one left out.
 */
#include "Storage/TickExporter.h"

#include <chrono>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "Core/Common/Errors.h"
#include "Core/Market/Instruments.h"
#include "Core/Replay/TickTapeWriter.h"
#include "Storage/TickStore.h"

namespace fs = std::filesystem;

namespace vc::storage {

using core::replay::TickTapeWriter;

namespace {

constexpr double SecondsPerDay = 86400;

// Floor, unlike truncation, keeps times before 1970 in their own day: -0.5 becomes second -1,
// which belongs to day -1.
std::chrono::sys_days UtcDayOf(double epochSeconds) {
    return std::chrono::floor<std::chrono::days>(
        std::chrono::sys_seconds(std::chrono::seconds(static_cast<std::int64_t>(std::floor(epochSeconds)))));
}

}  // namespace

std::string TickExporter::Result::ToString() const {
    return fmt::format("Result {{ Days = {}, Trades = {}, KeptExisting = {} }}", Days, Trades, KeptExisting);
}

TickExporter::Result TickExporter::Export(const TickStore& store, const fs::path& folder, const ProgressSink& progress,
                                          std::stop_token cancellation) {
    Result result;
    const auto instruments = core::market::Instruments::All();
    for (const auto& [symbol, instrument] : *instruments) {
        const auto first = store.EarliestTime(symbol);
        if (!first) continue;
        const auto last = store.LatestTime(symbol);
        if (!last) continue;
        for (std::chrono::sys_days d = UtcDayOf(*first); d <= UtcDayOf(*last); d += std::chrono::days(1)) {
            if (cancellation.stop_requested()) throw core::common::OperationCanceledError();
            const std::chrono::year_month_day date{d};
            progress(fmt::format("Exportando {} {:02}/{:02}/{:04}…", symbol, static_cast<unsigned>(date.day()),
                                 static_cast<unsigned>(date.month()), static_cast<int>(date.year())));
            // Days count from the epoch, so day 2 runs from 172800 to 259200.
            const double from = static_cast<double>(d.time_since_epoch().count()) * SecondsPerDay;
            const auto ticks = store.Load(symbol, from, from + SecondsPerDay);
            if (ticks.empty()) continue;
            const fs::path path = folder / TickTapeWriter::FileName(symbol, date);
            std::error_code ec;
            const auto length = fs::file_size(path, ec);
            // A missing file sets ec, so its tape is written. For 1000 ticks a tape is kept from
            // 1000 * BytesPerTrade bytes up; a shorter one, such as that of a day exported before
            // its last ticks came in, is written again.
            if (!ec && fs::is_regular_file(path, ec) &&
                length >= static_cast<std::uintmax_t>(TickTapeWriter::BytesPerTrade) * ticks.size()) {
                ++result.KeptExisting;
                continue;
            }
            result.Trades += TickTapeWriter::Write(folder, symbol, date, ticks, instrument.TickSize);
            ++result.Days;
        }
    }
    return result;
}

}  // namespace vc::storage
