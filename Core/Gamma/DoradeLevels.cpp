/*
 * Downloads the DORADE level documents, turns them into one record per expiration and feeds the
 * chosen record into the gamma levels and extra lines. Parse reads the primary document,
 * MergeSecondary attaches the secondary levels by date, and ForHorizon picks one expiration for
 * Apply and ExtraLines. The primary document is read strictly, while secondary entries without
 * usable levels are passed over. The HTTP client and the store of shared downloads are single
 * instances for the whole process.
 */
#include "Core/Gamma/DoradeLevels.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "Core/Common/DataFolder.h"
#include "Core/Common/Errors.h"
#include "Core/Common/HttpClient.h"
#include "Core/Common/JsonDocument.h"
#include "Core/Common/LocalTime.h"
#include "Core/Common/Text.h"
#include "Core/Common/UtcTimeText.h"
#include "Core/Common/HttpDownloads.h"
#include "Core/Gamma/GammaLevelsSettings.h"
#include "Core/Gamma/IsoDate.h"
#include "Core/Gamma/SharedDownloads.h"

namespace vc::core::gamma {

using namespace std::chrono;
using common::JsonValue;

namespace {

// Built on the first call and kept for the life of the process; initialization of a local static
// is thread-safe.
common::HttpClient& Http() {
    static const std::shared_ptr<common::HttpClient> client = common::MakeHttpClient(
        {.ConnectTimeout = DoradeLevels::DownloadTimeout, .RequestTimeout = DoradeLevels::DownloadTimeout});
    return *client;
}

SharedDownloads& Shared() {
    static SharedDownloads downloads(DoradeLevels::SharedDownloadLife);
    return downloads;
}

// Being noreturn, it lets the callers use the checked value right after the test.
[[noreturn]] void Bad(const std::string& what) { throw common::JsonError("en los niveles de Dorade " + what); }

const JsonValue& Member(const JsonValue& object, const char* name) {
    if (!object.is_object()) Bad(fmt::format("se esperaba un objeto con \"{}\"", name));
    const auto it = object.find(name);
    if (it == object.end()) Bad(fmt::format("falta la propiedad \"{}\"", name));
    return *it;
}

// The result refers into root, which must outlive it.
const JsonValue& Items(const JsonValue& root) {
    const JsonValue& items = Member(Member(root, "data"), "items");
    if (!items.is_array()) Bad("\"items\" no es una lista");
    return items;
}

// The item's expiration date; none when it is null or not "yyyy-MM-dd" (a missing member fails).
std::optional<year_month_day> ExpirationOf(const JsonValue& item) {
    const JsonValue& value = Member(item, "expiration_date");
    if (!value.is_string()) return std::nullopt;
    return IsoDate::Parse(value.get_ref<const std::string&>());
}

// The search for an offset starts at the time separator because the hyphens of the date would
// otherwise pass for one. After the T, "10:00:00-04:00" has a zone and "10:00:00" has none; a date
// alone has none either.
bool HasZone(std::string_view text) {
    const std::size_t t = text.find_first_of("T ");
    if (t == std::string_view::npos) return false;
    return text.find_first_of("Z+-", t) != std::string_view::npos;
}

}  // namespace

std::string DoradeLevels::PrimaryLevelsUrl(std::string_view origin) { return std::string(origin) + std::string(PrimaryPath); }

std::string DoradeLevels::SecondaryLevelsUrl(std::string_view origin) {
    return std::string(origin) + std::string(SecondaryPath);
}

std::filesystem::path DoradeLevels::KeyPath() { return common::DataFolder::File(KeyFileName); }

// The offline and key file checks run before the shared store is asked, so a failure there is
// reported even when the text was downloaded earlier. The symbol travels in the request body, not
// in the URL, so it is appended to the store's key to keep symbols apart.
std::string DoradeLevels::SharedDownload(const std::string& url, const std::string& symbol,
                                         const std::filesystem::path& keyPath, sys_seconds nowUtc) {
    common::HttpDownloads::ThrowIfOffline();
    if (!std::filesystem::exists(keyPath))
        throw common::InvalidOperationError("falta la clave en " + keyPath.string());
    return Shared().Get(url + symbol, nowUtc, [&] { return PostAsync(url, symbol, keyPath); });
}

// Reads the key file again for each request, so a replaced key takes effect with the next
// download.
std::string DoradeLevels::PostAsync(const std::string& url, const std::string& symbol,
                                    const std::filesystem::path& keyPath) {
    common::HttpRequest request;
    request.Method = "POST";
    request.Url = url;
    request.Body = nlohmann::json{{"symbol", symbol}}.dump();
    std::ifstream in(keyPath, std::ios::binary);
    if (!in) throw common::InvalidOperationError("no se pudo leer la clave en " + keyPath.string());
    const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A line break at the end of the key file must not reach the header value.
    const std::string key(common::Text::Trim(content));
    request.Headers = {{"Content-Type", "application/json; charset=utf-8"},
                       {"Authorization", key.empty() ? std::string("Bearer") : "Bearer " + key}};
    return common::HttpDownloads::ReadText(Http(), request, MaxBodyBytes);
}

// Entries without a readable date are skipped, but a dated entry lacking "levels" or "dte" rejects
// the whole document. A missing strike, spot or snapshot time only leaves its field empty.
// Secondary stays null here.
std::vector<DoradeExpiry> DoradeLevels::Parse(std::string_view json) {
    const JsonValue root = common::JsonDocument::Parse(json);
    std::vector<DoradeExpiry> expiries;
    for (const JsonValue& item : Items(root)) {
        const std::optional<year_month_day> expiry = ExpirationOf(item);
        if (!expiry) continue;
        const JsonValue& levels = Member(item, "levels");
        const JsonValue& dte = Member(item, "dte");
        // A number written as 3.0 is parsed as floating point and refused too.
        if (!dte.is_number_integer()) Bad("\"dte\" no es un número entero");
        if (!levels.is_object()) Bad("\"levels\" no es un objeto");
        DoradeExpiry e;
        e.Expiry = *expiry;
        e.DaysToExpiry = static_cast<int>(dte.get<long long>());
        e.PutWall = StrikeOf(levels, "P1");
        e.ZeroGamma = StrikeOf(levels, "HVL");
        e.CallWall = StrikeOf(levels, "C1");
        e.Spot = SpotOf(item);
        e.SnapshotAt = SnapshotOf(item);
        expiries.push_back(std::move(e));
    }
    return expiries;
}

// Returns a copy of the primary list; secondary dates absent from it are dropped, and a primary
// entry without a match keeps the Secondary it had. When the secondary document repeats a date,
// the last entry with a levels object wins.
std::vector<DoradeExpiry> DoradeLevels::MergeSecondary(const std::vector<DoradeExpiry>& primary,
                                                       std::string_view secondaryJson) {
    const JsonValue root = common::JsonDocument::Parse(secondaryJson);
    std::map<int, std::shared_ptr<const DoradeExpiry::LevelMap>> byDate;
    for (const JsonValue& item : Items(root)) {
        const std::optional<year_month_day> expiry = ExpirationOf(item);
        if (!expiry) continue;
        // ExpirationOf has already established that the item is an object, so it can be searched
        // directly.
        const auto levels = item.find("levels");
        if (levels == item.end() || !levels->is_object()) continue;
        auto map = std::make_shared<DoradeExpiry::LevelMap>();
        // Levels without a numeric strike are left out of the map.
        for (const auto& [name, value] : levels->items())
            if (const auto strike = StrikeOf(*levels, name)) (*map)[name] = *strike;
        byDate[static_cast<int>(sys_days{*expiry}.time_since_epoch().count())] = std::move(map);
    }
    std::vector<DoradeExpiry> merged = primary;
    for (DoradeExpiry& e : merged) {
        const auto it = byDate.find(static_cast<int>(sys_days{e.Expiry}.time_since_epoch().count()));
        // The map is shared, not copied, among the records of that date.
        if (it != byDate.end()) e.Secondary = it->second;
    }
    return merged;
}

// Prefers the farthest expiration strictly below maxDays, else the nearest of all. With 0, 3 and 9
// days, a limit of 7 picks 3; with only 9 and 30 it picks 9. Ties keep the earlier entry, and an
// empty list gives none.
std::optional<DoradeExpiry> DoradeLevels::ForHorizon(const std::vector<DoradeExpiry>& expiries, int maxDays) {
    const DoradeExpiry* inside = nullptr;
    const DoradeExpiry* nearest = nullptr;
    for (const DoradeExpiry& e : expiries) {
        if (e.DaysToExpiry < maxDays && (!inside || e.DaysToExpiry > inside->DaysToExpiry)) inside = &e;
        if (!nearest || e.DaysToExpiry < nearest->DaysToExpiry) nearest = &e;
    }
    if (inside) return *inside;
    if (nearest) return *nearest;
    return std::nullopt;
}

// The walls and zero gamma are replaced even when DORADE has no value, so an own level never
// stands in for a missing one. Fields not assigned here keep their own values.
GammaLevels DoradeLevels::Apply(const GammaLevels& own, const DoradeExpiry& dorade) {
    GammaLevels levels = own;
    levels.CallWall = dorade.CallWall;
    levels.PutWall = dorade.PutWall;
    levels.ZeroGamma = dorade.ZeroGamma;
    const auto& secondary = dorade.SecondaryLevels();
    const auto ab1 = secondary.find("Ab1");
    // Ab1 exists only in the secondary levels; without them the absolute gamma is cleared.
    levels.AbsoluteGamma = ab1 != secondary.end() ? std::optional<double>(ab1->second) : std::nullopt;
    levels.GammaFlip.reset();
    levels.LargeGamma.clear();
    return levels;
}

// Must stay in step with the readers of the secondary levels: ShowAbsoluteGamma covers Ab1 in
// Apply, and the other options are those ExtraLines tests.
bool DoradeLevels::WantsSecondary(const GammaLevelsSettings& settings) {
    return settings.ShowAbsoluteGamma || settings.DoradeSecondaryWallsPerSide > 0 ||
           settings.ShowDoradeAbsGammaRunnersUp || settings.ShowDoradeOpenInterest || settings.ShowDoradeDelta ||
           settings.ShowDoradeVolume;
}

// Levels absent from the expiration are silently omitted, so with no secondary document the result
// is empty.
std::vector<GammaLine> DoradeLevels::ExtraLines(const DoradeExpiry& expiry, const GammaLevelsSettings& settings) {
    std::vector<GammaLine> lines;
    const auto& levels = expiry.SecondaryLevels();
    auto add = [&](const std::string& name, const std::optional<std::string>& color) {
        if (const auto it = levels.find(name); it != levels.end())
            lines.push_back({name, it->second, color.value_or(std::string())});
    };
    // Numbering starts at 2 because C1 and P1 are already the main walls. A setting of 2 adds C2,
    // P2, C3 and P3 in that order; 0 adds none.
    for (int i = 2; i <= settings.DoradeSecondaryWallsPerSide + 1; ++i) {
        add(fmt::format("C{}", i), settings.CallWallColor);
        add(fmt::format("P{}", i), settings.PutWallColor);
    }
    if (settings.ShowDoradeAbsGammaRunnersUp)
        for (const char* name : {"Ab2", "Ab3"}) add(name, settings.AbsoluteGammaColor);
    if (settings.ShowDoradeOpenInterest)
        for (const char* name : {"COI", "POI", "AbOI"}) add(name, settings.OpenInterestColor);
    if (settings.ShowDoradeDelta)
        for (const char* name : {"D+", "D-"}) add(name, settings.DeltaColor);
    if (settings.ShowDoradeVolume)
        for (const char* name : {"CV", "PV"}) add(name, settings.VolumeColor);
    return lines;
}

std::optional<double> DoradeLevels::SpotOf(const JsonValue& item) {
    const auto it = item.find("spot_price");
    return it != item.end() && it->is_number() ? std::optional<double>(it->get<double>()) : std::nullopt;
}

std::optional<sys_seconds> DoradeLevels::SnapshotOf(const JsonValue& item) {
    const auto it = item.find("snapshot_at");
    if (it == item.end() || !it->is_string()) return std::nullopt;
    const std::string& text = it->get_ref<const std::string&>();
    const std::optional<sys_seconds> parsed = common::UtcTimeText::Parse(text);
    if (!parsed || HasZone(text)) return parsed;
    // Without an offset the text is the computer's local time.
    const auto asLocal = common::LocalTimeOf(system_clock::time_point{*parsed});
    // The text was parsed as if it were UTC, so the local offset is subtracted. On a computer at
    // UTC-4, 10:00 shows as 06:00 local, the offset is -4 hours and the result is 14:00 UTC.
    const auto offset = duration_cast<seconds>(asLocal.time_since_epoch() - parsed->time_since_epoch());
    return *parsed - offset;
}

// Unlike Member, it answers with no value when the level or its strike is missing or of another
// type, so one absent level does not reject the document.
std::optional<double> DoradeLevels::StrikeOf(const JsonValue& levels, std::string_view name) {
    if (!levels.is_object()) return std::nullopt;
    const auto level = levels.find(name);
    if (level == levels.end() || !level->is_object()) return std::nullopt;
    const auto strike = level->find("strike");
    return strike != level->end() && strike->is_number() ? std::optional<double>(strike->get<double>()) : std::nullopt;
}

}  // namespace vc::core::gamma

namespace vc::core::gamma {

// A single static map lets SecondaryLevels return a reference that stays valid when Secondary is
// null.
const DoradeExpiry::LevelMap& DoradeExpiry::NoLevels() noexcept {
    static const LevelMap empty;
    return empty;
}

}  // namespace vc::core::gamma
