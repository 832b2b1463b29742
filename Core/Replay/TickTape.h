#pragma once
// The tick tapes of one instrument in one tape folder: the days that have a usable file, and the
// reading of one day.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Replay/TickDay.h"

namespace vc::core::replay {

class TickTape {
public:
    // Discovers the days once; files added later are not seen.
    TickTape(std::filesystem::path folder, std::string instrument);

    const std::filesystem::path& Folder() const noexcept { return folder_; }
    const std::string& Instrument() const noexcept { return instrument_; }
    // Ascending.
    const std::vector<std::chrono::year_month_day>& Days() const noexcept { return days_; }

    // The tape file of a day: the file discovered for it (whatever the case of its symbol), else
    // the writer's name (an ArgumentOutOfRangeError for an instrument that is not a plain file
    // name).
    std::filesystem::path FileFor(std::chrono::year_month_day date) const;

    // The day's whole records (1 to 11 trailing bytes ignored); null when the file is missing or
    // holds no whole record. Raises an Error (Spanish) when it is not a file or cannot be read.
    std::shared_ptr<const TickDay> Read(std::chrono::year_month_day date) const;

    // Ascending dates of the files "<instrument>_<yyyyMMdd>.bin" directly in the folder that hold
    // at least one record, the symbol matched without regard to letter case; empty for a missing
    // folder or an instrument that is not a plain file name. Raises an Error (Spanish) when the
    // folder cannot be listed.
    static std::vector<std::chrono::year_month_day> Discover(const std::filesystem::path& folder,
                                                             std::string_view instrument);

    // The day of a tape name's "yyyyMMdd" part: exactly eight digits naming a valid date of the
    // years 1 to 9999.
    static std::optional<std::chrono::year_month_day> ParseDay(std::string_view text);

private:
    struct DayFile {
        std::chrono::year_month_day Date;
        std::string Name;
    };
    // One file per day, ascending; of names differing only in case, the exact spelling, else the
    // first in byte order.
    static std::vector<DayFile> DiscoverFiles(const std::filesystem::path& folder, std::string_view instrument);

    std::filesystem::path folder_;
    std::string instrument_;
    std::vector<std::chrono::year_month_day> days_;
    std::vector<std::string> names_;  // parallel to days_
};

}  // namespace vc::core::replay
