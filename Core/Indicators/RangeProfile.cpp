/*
 * Turns candle clicks into time ranges, selects the single-print zones of a profile to mark, and
 * stores ranges per key in a JSON file. Loading reports trouble in the log and answers with an
 * empty map instead of passing the error on; an unreadable regular file is moved aside if
 * possible, so that a later save doesn't overwrite it. Saving writes the same three-item arrays
 * that the range parser accepts, so the two have to change together.
 */
#include "Core/Indicators/RangeProfile.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Core/Common/AppLog.h"
#include "Core/Common/AtomicFile.h"
#include "Core/Common/Errors.h"
#include "Core/Common/JsonDocument.h"
#include "Core/Common/JsonWriter.h"

namespace fs = std::filesystem;

namespace vc::core::indicators {

using common::AppLog;
using common::AtomicFile;

// An index past the end snaps to the newest candle (12 of 10 candles gives 9), while a negative
// one gives none.
std::optional<int> RangeProfile::ClickedCandleIndex(int candleIndex, int candleCount) noexcept {
    if (candleCount <= 0 || candleIndex < 0) return std::nullopt;
    return std::min(candleIndex, candleCount - 1);
}

// The two times may come in either order. The candle length is added to the later one so that its
// candle is covered whole: opens at 600 and 300 with 60-second candles give 300 to 660.
ProfileRange RangeProfile::RangeBetween(bool live, double firstOpenTime, double secondOpenTime,
                                        double candleSeconds) noexcept {
    return ProfileRange{std::min(firstOpenTime, secondOpenTime), std::max(firstOpenTime, secondOpenTime) + candleSeconds,
                        live};
}

std::vector<MarkedSinglePrint> RangeProfile::MarkSinglePrints(const SessionProfile& profile) {
    std::vector<MarkedSinglePrint> marked;
    for (const auto& zone : profile.SinglePrints) {
        // Zones touching either bound are left out: with LowTicks 10 and HighTicks 20, a zone from
        // 11 to 19 stays and one from 10 to 12 goes.
        if (!(profile.LowTicks < zone.BottomTicks && zone.TopTicks < profile.HighTicks)) continue;
        // Sharing a single tick with a low-volume zone is enough, since both ends are inclusive.
        const bool onLvn = std::any_of(profile.VolumeZones.begin(), profile.VolumeZones.end(), [&](const VolumeZone& z) {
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
    // An empty or reversed range is refused, as is a number that isn't finite.
    if (!std::isfinite(start) || !std::isfinite(end) || !(start < end)) return std::nullopt;
    // A missing or non-boolean third item reads as not live instead of spoiling the range; further
    // items are ignored.
    const bool live = element.size() >= 3 && element[2].is_boolean() && element[2].get<bool>();
    return ProfileRange{start, end, live};
}

ProfileRangeMap RangeProfile::Load(const fs::path& file, std::chrono::system_clock::time_point now) {
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    // A file that doesn't exist yet is no failure and isn't logged. This comes before the check of
    // `ec`, which can be set in that case too.
    if (status.type() == fs::file_type::not_found) return {};

    common::JsonValue root;
    try {
        // Thrown inside the block so that a failed query, a wrong file type and bad content all
        // end in the one handler below.
        if (ec) throw common::Error(fmt::format("No se pudo consultar \"{}\": {}", file.string(), ec.message()));
        if (!fs::is_regular_file(status)) throw common::Error(fmt::format("\"{}\" no es un archivo", file.string()));
        root = common::JsonDocument::Parse(AtomicFile::ReadText(file));
        if (!root.is_object()) throw common::JsonError("El archivo de rangos de perfil no contiene un objeto JSON");
    } catch (...) {
        // Held so that the last warning can still name the original failure after a failed move
        // has been logged with its own.
        const std::exception_ptr error = std::current_exception();
        // Only a regular file is moved; a directory or a path that couldn't be queried stays where
        // it is.
        if (!ec && fs::is_regular_file(status)) {
            try {
                const fs::path aside = AtomicFile::KeepCorruptAside(file, now);
                AppLog::Warning(fmt::format("No se pudieron leer los rangos de perfil de \"{}\"; el archivo se ha "
                                            "apartado como \"{}\" y se empieza sin rangos",
                                            file.string(), aside.filename().string()),
                                error);
                return {};
            } catch (...) {
                AppLog::Error(fmt::format("No se pudo apartar el archivo dañado de rangos de perfil \"{}\"",
                                          file.string()),
                              std::current_exception());
            }
        }
        AppLog::Warning(fmt::format("No se pudieron leer los rangos de perfil de \"{}\"; se empieza sin rangos",
                                    file.string()),
                        error);
        return {};
    }

    ProfileRangeMap ranges;
    for (const auto& [key, value] : root.items()) {
        std::vector<ProfileRange> list;
        if (value.is_array())
            for (const auto& element : value)
                if (auto range = ParseRange(element)) list.push_back(*range);
        // Unusable elements are skipped one by one and their neighbours kept. A key whose value
        // isn't an array still gets an entry, with an empty list.
        ranges[key] = std::move(list);
    }
    return ranges;
}

namespace {

// The root object maps each key to an array of [start, end, live] arrays.
std::string ToText(const ProfileRangeMap& ranges) {
    common::JsonWriter writer(common::JsonLayout::Indented);
    writer.BeginObject();
    for (const auto& [key, list] : ranges) {
        // Keys without ranges aren't written, so they are gone after the next load.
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

}  // namespace

void RangeProfile::Save(const fs::path& file, const ProfileRangeMap& ranges) {
    // The text is complete before writing begins, so an error while building it leaves the
    // existing file untouched.
    AtomicFile::WriteText(file, ToText(ranges), {.Naming = common::TempNaming::ReplaceExtension});
}

}  // namespace vc::core::indicators
