#pragma once
// Range profiles that the user marks on a chart: from two clicked candles to a range, from a range
// to its volume profile with anchored VWAP, and the ranges of every instrument in one JSON file.
// Stateless.

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Core/Common/JsonValue.h"
#include "Core/Indicators/Profiles/MarkedSinglePrint.h"
#include "Core/Indicators/Profiles/ProfileRange.h"
#include "Core/Indicators/Profiles/ProfileRangeMap.h"
#include "Core/Indicators/Profiles/ProfileSettings.h"
#include "Core/Indicators/Profiles/RangeProfileResult.h"
#include "Core/Indicators/Profiles/SessionProfile.h"
#include "Core/Indicators/Profiles/VwapPoint.h"
#include "Core/Market/FootprintCandle.h"

namespace vc::core::indicators {

class RangeProfile {
public:
    // The profile parameters of range profiles when the caller gives none.
    static constexpr ProfileSettings DefaultSettings{70, 1, 99, 10, 0};

    // The candle under the pointer, clamped to the last candle; none without candles or for a
    // negative index.
    static std::optional<int> ClickedCandleIndex(int candleIndex, int candleCount) noexcept;

    // The range covering both clicked candles, whichever was clicked first.
    static ProfileRange RangeBetween(bool live, double firstOpenTime, double secondOpenTime,
                                     double candleSeconds) noexcept;

    // The candles whose time span overlaps the range, from candles in time order; a live range has
    // no end.
    static std::span<const market::FootprintCandle> CandlesInRange(std::span<const market::FootprintCandle> candles,
                                                                   const ProfileRange& range, double candleSeconds);

    // The profile of the range (DefaultSettings when none are given); none when the range holds no
    // candle or no traded level.
    static std::optional<RangeProfileResult> Compute(std::span<const market::FootprintCandle> candles,
                                                     const ProfileRange& range, double candleSeconds,
                                                     const std::optional<ProfileSettings>& settings = std::nullopt);

    // The volume-weighted average price from the first candle on, one point per candle with
    // volume. Candles without levels count their bar volume at the typical price.
    static std::vector<VwapPoint> AnchoredVwap(std::span<const market::FootprintCandle> candles);

    // The single-print zones strictly inside the profile, each flagged when it overlaps a
    // low-volume node.
    static std::vector<MarkedSinglePrint> MarkSinglePrints(const SessionProfile& profile);

    // The ranges of every key in the file (the last save handed over while it is not in the file).
    // A missing file gives an empty map. A file that exists
    // but cannot be read or does not hold a JSON object is moved aside as
    // "<name>.corrupt-<yyyyMMdd-HHmmss>" with a logged warning, so that no later save destroys it,
    // and an empty map results. Entries that are not ranges are dropped one by one.
    static ProfileRangeMap Load(const std::filesystem::path& file);

    // The same, with what the file holds that was not read (by key: an array of the entries that
    // are no range, or a value that is no list), which a save puts back (null when there is none).
    // A file whose object holds no list that is empty or holds an array is no ranges file: kept
    // aside like an unreadable one. Every entry left out is told (StoredValues).
    struct LoadedRanges {
        ProfileRangeMap Ranges;
        std::shared_ptr<const common::JsonValue> Unread;
    };
    static LoadedRanges LoadWithUnread(const std::filesystem::path& file);

    // An array of at least two finite numbers, start below end, and an optional third element
    // `true` for a live range; anything else is none.
    static std::optional<ProfileRange> ParseRange(const common::JsonValue& element);

    // Hands the ranges as indented JSON (keys whose list is empty left out) to the file's writer
    // thread (BackgroundSaves), which writes them through "<name>.tmp" (the extension replaced) and
    // a replacing rename, creating the folder and keeping a one-time "<name>.bak-original" of the
    // file as it first was. An unreadable file in the way is moved aside first; when it cannot be,
    // nothing is handed over and an Error says why. A failure to write is told by the writer.
    static void Save(const std::filesystem::path& file, const ProfileRangeMap& ranges,
                     const std::shared_ptr<const common::JsonValue>& unread = nullptr);
};

}  // namespace vc::core::indicators
