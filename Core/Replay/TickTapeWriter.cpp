/*
 * Packs one day's trades into a byte string and hands it to AtomicFile in a single call. Write
 * checks its arguments, gets the name from FileName and fills a buffer sized in advance, one
 * record per tick. The file call comes last, so a rejected argument never reaches it.
 */
#include "Core/Replay/TickTapeWriter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "Core/Common/AtomicFile.h"
#include "Core/Common/DataFolder.h"
#include "Core/Common/Errors.h"
#include "Core/Common/Numeric.h"

namespace vc::core::replay {

namespace {

// Going through unsigned keeps the shifts well defined for negative values, and picking bytes by
// value gives the same layout on any host: -2 is stored as FE FF FF FF.
void PutLittleEndian(char* out, std::int32_t value) noexcept {
    const auto bits = static_cast<std::uint32_t>(value);
    out[0] = static_cast<char>(bits & 0xFF);
    out[1] = static_cast<char>((bits >> 8) & 0xFF);
    out[2] = static_cast<char>((bits >> 16) & 0xFF);
    out[3] = static_cast<char>((bits >> 24) & 0xFF);
}

}  // namespace

std::string TickTapeWriter::FileName(std::string_view instrument, std::chrono::year_month_day date) {
    if (!common::DataFolder::IsPlainFileName(instrument))
        throw common::ArgumentOutOfRangeError(
            fmt::format("Símbolo no válido para una cinta de ticks: \"{}\"", instrument));
    const int year = static_cast<int>(date.year());
    // ok() also accepts negative years and years above 9999, which would break the fixed
    // eight-digit date in the name.
    if (!date.ok() || year < 1 || year > 9999)
        throw common::ArgumentOutOfRangeError("Fecha no válida para una cinta de ticks");
    return fmt::format("{}_{:04}{:02}{:02}.bin", instrument, year, static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()));
}

std::int32_t TickTapeWriter::Write(const std::filesystem::path& folder, std::string_view instrument,
                                   std::chrono::year_month_day date, std::span<const market::Tick> ticks,
                                   double tickSize) {
    if (ticks.empty()) return 0;
    // The negated comparison also catches NaN, which compares false with everything; isfinite is
    // left to stop infinity.
    if (!(tickSize > 0) || !std::isfinite(tickSize))
        throw common::ArgumentOutOfRangeError(
            fmt::format("Tamaño de tick no válido para la cinta de {}: {}", instrument, tickSize));
    // The count is returned as a 32-bit integer, so a longer list could not be reported.
    if (ticks.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw common::ArgumentOutOfRangeError("Demasiados ticks para una cinta de un día");
    const std::filesystem::path target = folder / FileName(instrument, date);

    // Days since 1970 times the milliseconds of a day: 2 January 2024 is day 19724, giving
    // 1,704,153,600,000, which a double holds exactly.
    const double dayStart =
        static_cast<double>(std::chrono::sys_days(date).time_since_epoch().count()) * 86'400'000.0;
    std::string bytes(ticks.size() * BytesPerTrade, '\0');
    char* out = bytes.data();
    for (const market::Tick& tick : ticks) {
        // A tick from before the day's midnight gets a negative offset; it is stored, not refused.
        const double milliseconds = common::RoundHalfEven(tick.Timestamp * MillisecondsPerSecond) - dayStart;
        PutLittleEndian(out, common::SaturateToInt32(milliseconds));
        // With a tick size of 0.25, a price of 5000.25 is stored as 20001.
        PutLittleEndian(out + 4, common::SaturateToInt32(common::RoundHalfEven(tick.Price / tickSize)));
        // A size that rounds to zero, such as 0.4, is stored as 1.
        PutLittleEndian(out + 8, std::max(1, common::SaturateToInt32(common::RoundHalfEven(tick.Size))));
        out += BytesPerTrade;
    }
    common::AtomicFile::WriteText(target, bytes);
    return static_cast<std::int32_t>(ticks.size());
}

}  // namespace vc::core::replay
