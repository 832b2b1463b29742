/*
 * Turns a marked time range into a profile and keeps such ranges in a JSON file. Compute picks the
 * overlapping candles, sums their levels once for both the profile and the VWAP, then marks single
 * prints against the finished profile. On the storage side LoadWithUnread sorts the file's entries
 * into usable ranges and a leftover document, and Save merges the leftovers into the new text
 * before handing it to the background writer. Candles must arrive in time order, since they are
 * selected by binary search.
 */
#include "Core/Indicators/Profiles/RangeProfile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Core/Common/BackgroundSaves.h"
#include "Core/Common/JsonFile.h"
#include "Core/Common/JsonWriter.h"
#include "Core/Common/StoredValues.h"
#include "Core/Indicators/Profiles/ProfileAccumulator.h"
#include "Core/Indicators/Profiles/VolumeProfile.h"

namespace fs = std::filesystem;

namespace vc::core::indicators {

using market::FootprintCandle;

namespace {

constexpr std::string_view RangesText = "los rangos de perfil";
// A symbol named twice: its last list would drop the ranges of the others.
const common::JsonFile::Rules Records{.HoldsRecords = common::JsonFile::RootMember};

// Running sums of the anchored VWAP.
struct VwapSums {
    double PriceVolume = 0;
    double Volume = 0;
};

// Adds one candle, given the sums over its levels of volume and of price x volume; a candle
// without footprint detail counts its bar volume at its typical price, and a candle without any
// volume adds no point.
void AddVwapCandle(const market::FootprintCandle& candle, double levelVolume, double levelPriceVolume, VwapSums& sums,
                   std::vector<VwapPoint>& points) {
    double volume = levelVolume;
    double priceVolume = levelPriceVolume;
    // Written as a negation so that a NaN sum also falls back to the bar volume.
    if (!(levelVolume > 0)) {
        volume = std::max(candle.BarVolume(), candle.TotalVolume());
        // Leaving before the sums change keeps the divisor below positive, since each candle that
        // gets past here adds a volume above zero.
        if (!(volume > 0)) return;
        // A bar with high 12, low 9, close 9 and volume 50 gives 10 x 50 = 500.
        priceVolume = (candle.High() + candle.Low() + candle.Close()) / 3 * volume;
    }
    sums.PriceVolume += priceVolume;
    sums.Volume += volume;
    // The point is the running average so far: volume 100 at price 10, then 50 at price 13, give
    // 1000 / 100 = 10 and then 1650 / 150 = 11.
    points.push_back({candle.OpenTime(), sums.PriceVolume / sums.Volume});
}

// The root object maps each key to an array of [start, end, live] arrays.
std::string ToText(const ProfileRangeMap& ranges) {
    common::JsonWriter writer(common::JsonLayout::Indented);
    writer.BeginObject();
    for (const auto& [key, list] : ranges) {
        if (list.empty()) continue;
        writer.Key(key);
        writer.BeginArray();
        for (const auto& range : list) {
            writer.BeginArray();
            writer.Number(range.StartTime);
            writer.Number(range.EndTime);
            writer.Boolean(range.Live);
            writer.EndArray();
        }
        writer.EndArray();
    }
    writer.EndObject();
    return writer.Take();
}

// A ranges file: lists of ranges (each a list) by symbol. Anything else is another document, kept
// aside rather than emptied by the next save.
bool IsRangesDocument(const common::JsonValue& root) {
    // The test asks only for arrays, not for valid ranges: a malformed range is left to
    // LoadWithUnread, which refuses that entry instead of the file.
    return common::JsonFile::IsListsByName(root, [](const common::JsonValue& e) { return e.is_array(); });
}

}  // namespace

std::optional<int> RangeProfile::ClickedCandleIndex(int candleIndex, int candleCount) noexcept {
    if (candleCount <= 0 || candleIndex < 0) return std::nullopt;
    return std::min(candleIndex, candleCount - 1);
}

ProfileRange RangeProfile::RangeBetween(bool live, double firstOpenTime, double secondOpenTime,
                                        double candleSeconds) noexcept {
    // Clicks at 600 and 300 with 60-second candles give 300 to 660, so the later candle lies
    // wholly before the exclusive end.
    return ProfileRange{std::min(firstOpenTime, secondOpenTime), std::max(firstOpenTime, secondOpenTime) + candleSeconds,
                        live};
}

std::span<const market::FootprintCandle> RangeProfile::CandlesInRange(std::span<const market::FootprintCandle> candles,
                                                              const ProfileRange& range, double candleSeconds) {
    const double end = range.Live ? std::numeric_limits<double>::infinity() : range.EndTime;
    // In a list in time order the candles that overlap the range are one contiguous stretch.
    const auto first = std::partition_point(candles.begin(), candles.end(), [&](const market::FootprintCandle& c) {
        // A candle that ends exactly at StartTime is left out: with 60-second candles and a start
        // of 300, the one opened at 240 is skipped and the one opened at 300 is taken.
        return !(c.OpenTime() + candleSeconds > range.StartTime);
    });
    // Searching from first keeps last from falling before it, so the length below cannot be
    // negative; it is zero when no candle overlaps.
    const auto last = std::partition_point(first, candles.end(), [&](const market::FootprintCandle& c) {
        return c.OpenTime() < end;
    });
    return candles.subspan(static_cast<std::size_t>(first - candles.begin()), static_cast<std::size_t>(last - first));
}

std::optional<RangeProfileResult> RangeProfile::Compute(std::span<const market::FootprintCandle> candles,
                                                        const ProfileRange& range, double candleSeconds,
                                                        const std::optional<ProfileSettings>& settings) {
    const auto inRange = CandlesInRange(candles, range, candleSeconds);
    if (inRange.empty()) return std::nullopt;

    // One pass over the levels gives the profile's sums (without a print filter, which also makes
    // them the histogram's volumes) and the anchored VWAP.
    ProfileAccumulator accumulator;
    VwapSums sums;
    std::vector<VwapPoint> vwap;
    vwap.reserve(inRange.size());
    for (const auto& candle : inRange) {
        double levelVolume = 0;
        double levelPriceVolume = 0;
        // The callback also sees levels of zero volume, which add nothing here. A tick is an
        // index, so it is scaled to a price: tick 400 at size 0.25 is 100.
        accumulator.Add(candle, [&](std::int32_t tick, const market::PriceLevel& level) {
            const double total = level.SellVolume + level.BuyVolume;
            levelVolume += total;
            levelPriceVolume += (tick * candle.TickSize()) * total;
        });
        AddVwapCandle(candle, levelVolume, levelPriceVolume, sums, vwap);
    }
    ProfileData data = accumulator.Take();

    auto profile = VolumeProfile::BuildSessionProfile(data, settings.value_or(DefaultSettings));
    if (!profile) return std::nullopt;
    RangeProfileResult result;
    // With one candle every level would be a single print.
    if (inRange.size() >= 2) result.SinglePrints = MarkSinglePrints(*profile);
    // The moves come last: the single prints are read from the profile, and the profile is built
    // from the data, before either is given up.
    result.Profile = std::move(*profile);
    result.Volume = std::move(data.Volume);
    result.Vwap = std::move(vwap);
    result.CandleCount = static_cast<int>(inRange.size());
    result.FirstCandleTime = inRange.front().OpenTime();
    result.LastCandleTime = inRange.back().OpenTime();
    return result;
}

// Sums the levels as the callback in Compute does, without building a profile. The two loops must
// stay alike, or the same candles would give different points.
std::vector<VwapPoint> RangeProfile::AnchoredVwap(std::span<const market::FootprintCandle> candles) {
    VwapSums sums;
    std::vector<VwapPoint> points;
    points.reserve(candles.size());
    for (const auto& candle : candles) {
        double levelVolume = 0;
        double levelPriceVolume = 0;
        for (const auto [tick, level] : candle.Levels()) {
            const double total = level.SellVolume + level.BuyVolume;
            levelVolume += total;
            levelPriceVolume += (tick * candle.TickSize()) * total;
        }
        AddVwapCandle(candle, levelVolume, levelPriceVolume, sums, points);
    }
    return points;
}

std::vector<MarkedSinglePrint> RangeProfile::MarkSinglePrints(const SessionProfile& profile) {
    std::vector<MarkedSinglePrint> marked;
    for (const auto& zone : profile.SinglePrints) {
        // Zones that touch either end of the profile are dropped: in a profile from 100 to 110, a
        // zone 100-102 goes and 101-109 stays.
        if (!(profile.LowTicks < zone.BottomTicks && zone.TopTicks < profile.HighTicks)) continue;
        const bool onLvn = std::any_of(profile.VolumeZones.begin(), profile.VolumeZones.end(), [&](const VolumeZone& z) {
            // Both ends are inclusive, so one shared tick is enough: a node 105-107 flags a zone
            // 103-105.
            return z.Kind == "LVN" && z.BottomTicks <= zone.TopTicks && z.TopTicks >= zone.BottomTicks;
        });
        marked.push_back({zone, onLvn});
    }
    return marked;
}

std::optional<ProfileRange> RangeProfile::ParseRange(const common::JsonValue& element) {
    if (!element.is_array() || element.size() < 2 || !element[0].is_number() || !element[1].is_number())
        return std::nullopt;
    const double start = element[0].get<double>();
    const double end = element[1].get<double>();
    // Equal times are refused as well, so a parsed range has a positive length.
    if (!std::isfinite(start) || !std::isfinite(end) || !(start < end)) return std::nullopt;
    // A third element of another type does not spoil the range; it reads as not live.
    const bool live = element.size() >= 3 && element[2].is_boolean() && element[2].get<bool>();
    return ProfileRange{start, end, live};
}

ProfileRangeMap RangeProfile::Load(const fs::path& file) { return LoadWithUnread(file).Ranges; }

RangeProfile::LoadedRanges RangeProfile::LoadWithUnread(const fs::path& file) {
    const common::JsonFile::Loaded loaded =
        common::JsonFile::LoadSaved(file, RangesText, IsRangesDocument, common::LogLevel::Warning, Records);
    if (!loaded.Root) return {};
    const common::JsonValue& root = *loaded.Root;

    LoadedRanges result;
    common::StoredValues::Teller tell(file);
    auto unread = std::make_shared<common::JsonValue>(common::JsonValue::object());
    for (const auto& [key, value] : root.items()) {
        std::vector<ProfileRange> list;
        if (!value.is_array()) {
            tell(fmt::format("«{}» vale {}, que no es una lista de rangos; se conserva en el fichero sin usarlo.", key,
                             common::StoredValues::Shown(value)));
            (*unread)[key] = value;
        } else {
            for (const auto& element : value) {
                if (auto range = ParseRange(element)) {
                    list.push_back(*range);
                    continue;
                }
                // Refused elements gather in an array under their key, in file order, while the
                // good ones of the same list stay in use.
                tell(fmt::format("un rango de «{}» vale {}, que no es [inicio, fin] con el inicio antes del fin; se "
                                 "conserva en el fichero sin usarlo.",
                                 key, common::StoredValues::Shown(element)));
                (*unread)[key].push_back(element);
            }
        }
        // Runs for keys without a usable range too, leaving them an empty list, which ToText skips
        // on saving.
        result.Ranges[key] = std::move(list);
    }
    // Stays null when everything was read, which is how Save knows to skip the merge.
    if (!unread->empty()) result.Unread = std::move(unread);
    return result;
}

void RangeProfile::Save(const fs::path& file, const ProfileRangeMap& ranges,
                        const std::shared_ptr<const common::JsonValue>& unread) {
    // The text is made here, on the calling thread, so the writer needs neither the map nor the
    // unread document once Save returns.
    std::string text = ToText(ranges);
    if (unread) text = common::JsonFile::WithUnread(text, *unread);
    common::JsonFile::PrepareOverwrite(file, RangesText, IsRangesDocument, common::LogLevel::Warning, Records);
    // The path is captured by value because the callback can outlive this call. It repeats the
    // check above, as the file may have changed while the save waited.
    common::BackgroundSaves::Save(file, {.Naming = common::TempNaming::ReplaceExtension, .KeepOriginalCopy = true},
                                  std::string(RangesText), std::move(text), [file] {
                                      common::JsonFile::PrepareOverwrite(file, RangesText, IsRangesDocument,
                                                                         common::LogLevel::Warning, Records);
                                  });
}

}  // namespace vc::core::indicators
