#pragma once
// Writes tick tapes: one file per instrument and UTC day, named "<instrument>_<yyyyMMdd>.bin",
// holding bare 12-byte records of little-endian 32-bit integers (milliseconds since the day's
// 00:00 UTC, price in ticks, volume), in the order given.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "Core/Market/Tick.h"

namespace vc::core::replay {

class TickTapeWriter {
public:
    static constexpr double MillisecondsPerSecond = 1000.0;
    static constexpr int BytesPerTrade = 12;

    // "MES_20240102.bin". An ArgumentOutOfRangeError when the instrument would not give a plain
    // file name inside the tape folder, or the date is not a valid date of the years 1 to 9999.
    static std::string FileName(std::string_view instrument, std::chrono::year_month_day date);

    // Writes the day's tape through "<name>.tmp" and a rename, replacing an earlier tape whole; an
    // empty list writes nothing. Returns the number of ticks written. Raises an Error (Spanish)
    // when the file cannot be written, leaving any earlier tape untouched, and an
    // ArgumentOutOfRangeError for a tick size that is not a positive number.
    static std::int32_t Write(const std::filesystem::path& folder, std::string_view instrument,
                              std::chrono::year_month_day date, std::span<const market::Tick> ticks,
                              double tickSize);
};

}  // namespace vc::core::replay
