#pragma once
// Volume-profile mathematics shared by the range profiles and the session zones: per-level volume,
// delta and prints of a set of footprint candles, and from them the value area, point of control,
// high- and low-volume nodes, single prints and isolated high-volume levels. Stateless.

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Core/Indicators/Profiles/ProfileData.h"
#include "Core/Indicators/Profiles/ProfileSettings.h"
#include "Core/Indicators/Profiles/SessionProfile.h"
#include "Core/Indicators/Profiles/ValueArea.h"
#include "Core/Market/FootprintCandle.h"

namespace vc::core::indicators {

class VolumeProfile {
public:
    using Run = std::pair<std::int32_t, std::int32_t>;  // start, end (inclusive)
    using OpenTimeSet = std::unordered_set<double>;

    // Volume, delta and prints per level over the candles. Only candles whose open time is in the
    // print filter count towards Prints; without a filter every candle does.
    static ProfileData Accumulate(std::span<const market::FootprintCandle> candles,
                                  const OpenTimeSet* printFilter = nullptr);

    // Linear interpolation on an ascending list; 0 for an empty list.
    static double Percentile(std::span<const double> ascending, int percent) noexcept;

    // None without levels or without positive total volume.
    static std::optional<ValueArea> BuildValueArea(const TickMap<double>& volume, const ProfileSettings& settings);

    // The widest span CompleteByTick fills, in ticks: far beyond any real profile, and a bound on
    // what one stray price can make it allocate.
    static constexpr std::int64_t MaxCompletedTicks = 200'000;

    // Every tick from lowest to highest inclusive, 0 where nothing traded; empty for a span wider
    // than MaxCompletedTicks (so a profile that wide has no volume zones or isolated levels).
    static TickMap<double> CompleteByTick(const TickMap<double>& volume, std::int32_t lowest, std::int32_t highest);

    // Runs of consecutive ticks, in the order given.
    static std::vector<Run> Runs(std::span<const std::int32_t> ascendingTicks);

    static std::vector<VolumeZone> BuildVolumeZones(const ProfileData& data, const TickMap<double>& completed,
                                                    const ProfileSettings& settings);

    // The level of the largest |delta| from `fromTick` to `toTick`, and its signed delta; none
    // (and 0) when every delta is 0 or the peak is below a positive `minimumPeak`.
    static std::pair<std::optional<std::int32_t>, double> ExtremeDelta(const TickMap<double>& delta,
                                                                       std::int32_t fromTick, std::int32_t toTick,
                                                                       double minimumPeak);

    static std::vector<SinglePrintZone> BuildSinglePrintZones(const TickMap<int>& prints);

    static std::vector<std::int32_t> BuildIsolatedHvn(const TickMap<double>& completed);

    // The profile of the candles; none without candles or without a level of positive volume.
    static std::optional<SessionProfile> BuildSessionProfile(std::span<const market::FootprintCandle> candles,
                                                             const ProfileSettings& settings,
                                                             const OpenTimeSet* printFilter = nullptr);

    // The same from data already accumulated.
    static std::optional<SessionProfile> BuildSessionProfile(const ProfileData& data, const ProfileSettings& settings);
};

}  // namespace vc::core::indicators
