/*
 * Finds the tape files of an instrument by name and decodes one day's file into columns on
 * request. The constructor and Discover both rely on DiscoverFiles, so they agree on which days
 * exist. The constructor also keeps the real file names, which FileFor looks up by date and Read
 * then opens. Read keeps nothing in memory, so each call reads the file again.
 */
#include "Core/Replay/TickTape.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "Core/Common/AtomicFile.h"
#include "Core/Common/DataFolder.h"
#include "Core/Common/Errors.h"
#include "Core/Common/Text.h"
#include "Core/Replay/TickTapeWriter.h"

namespace fs = std::filesystem;

namespace vc::core::replay {

namespace {

constexpr std::string_view Extension = ".bin";

// Going through unsigned char stops bytes above 127 from spreading their sign into the higher
// bits, and the shifts give the same value whatever the machine's byte order. The bytes FE FF FF
// FF give -2.
std::int32_t GetLittleEndian(const char* in) noexcept {
    const auto byte = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])); };
    return static_cast<std::int32_t>(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
}

}  // namespace

std::optional<std::chrono::year_month_day> TickTape::ParseDay(std::string_view text) {
    if (text.size() != 8) return std::nullopt;
    int value[3] = {0, 0, 0};
    for (std::size_t i = 0; i < 8; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        // The first four digits build the year, the next two the month and the last two the day:
        // "20250307" gives 2025, 3 and 7.
        int& part = value[i < 4 ? 0 : i < 6 ? 1 : 2];
        part = part * 10 + (text[i] - '0');
    }
    const std::chrono::year_month_day date{std::chrono::year{value[0]}, std::chrono::month{static_cast<unsigned>(value[1])},
                                           std::chrono::day{static_cast<unsigned>(value[2])}};
    // ok() turns down dates such as 30 February, but it accepts year 0, which needs its own test.
    if (value[0] < 1 || !date.ok()) return std::nullopt;
    return date;
}

TickTape::TickTape(fs::path folder, std::string instrument)
    : folder_(std::move(folder)), instrument_(std::move(instrument)) {
    // Both vectors grow together and in date order; FileFor needs the order for its binary search
    // and the shared index to get from a day to its name.
    for (DayFile& file : DiscoverFiles(folder_, instrument_)) {
        days_.push_back(file.Date);
        names_.push_back(std::move(file.Name));
    }
}

fs::path TickTape::FileFor(std::chrono::year_month_day date) const {
    const auto it = std::lower_bound(days_.begin(), days_.end(), date);
    // lower_bound stops at the next later day when the date has no file, so equality must be
    // checked before its name is used.
    if (it != days_.end() && *it == date) return folder_ / names_[static_cast<std::size_t>(it - days_.begin())];
    return folder_ / TickTapeWriter::FileName(instrument_, date);
}

std::shared_ptr<const TickDay> TickTape::Read(std::chrono::year_month_day date) const {
    const fs::path path = FileFor(date);
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) return nullptr;
    if (!fs::is_regular_file(status))
        throw common::Error(fmt::format("La cinta de ticks \"{}\" no es un archivo", path.string()));
    const std::string bytes = common::AtomicFile::ReadText(path);
    // Integer division drops an incomplete last record: 100 bytes at 12 per record give 8 records
    // and leave 4 bytes unread.
    const std::size_t n = bytes.size() / TickTapeWriter::BytesPerTrade;
    if (n == 0) return nullptr;
    std::vector<std::int32_t> milliseconds(n), priceTicks(n), volumes(n);
    const char* in = bytes.data();
    // On disk the three values of a record lie side by side, 4 bytes each; the loop spreads them
    // over the three columns.
    for (std::size_t i = 0; i < n; ++i, in += TickTapeWriter::BytesPerTrade) {
        milliseconds[i] = GetLittleEndian(in);
        priceTicks[i] = GetLittleEndian(in + 4);
        volumes[i] = GetLittleEndian(in + 8);
    }
    return std::make_shared<const TickDay>(date, std::move(milliseconds), std::move(priceTicks), std::move(volumes));
}

std::vector<std::chrono::year_month_day> TickTape::Discover(const fs::path& folder, std::string_view instrument) {
    std::vector<std::chrono::year_month_day> days;
    for (const DayFile& file : DiscoverFiles(folder, instrument)) days.push_back(file.Date);
    return days;
}

std::vector<TickTape::DayFile> TickTape::DiscoverFiles(const fs::path& folder, std::string_view instrument) {
    std::vector<DayFile> days;
    if (!common::DataFolder::IsPlainFileName(instrument)) return days;
    std::error_code ec;
    // A missing folder simply has no tapes, while one that exists but cannot be opened raises the
    // error below.
    if (!fs::is_directory(folder, ec)) return days;
    fs::directory_iterator it(folder, ec);
    if (ec)
        throw common::Error(fmt::format("No se pudo leer la carpeta de cintas de ticks \"{}\": {}", folder.string(),
                                        ec.message()));
    // A failed increment turns the iterator into the end iterator, so the loop can finish without
    // reaching its own check. The test of ec after the loop is what reports a listing that broke
    // off.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code entryError;
        // An entry whose type cannot be read is skipped and does not end the listing.
        if (!it->is_regular_file(entryError)) continue;
        const std::string name = it->path().filename().string();
        // The length test comes first because the later conditions and the cuts below index past
        // the symbol. For MES, "mes_20250307.bin" passes, while "MESX_20250307.bin" fails at the
        // underscore. The extension must match in case.
        if (name.size() <= instrument.size() + 1 + Extension.size() ||
            !common::Text::EqualsIgnoreCase(std::string_view(name).substr(0, instrument.size()), instrument) ||
            name[instrument.size()] != '_' || !name.ends_with(Extension))
            continue;
        const std::string_view stem = std::string_view(name).substr(0, name.size() - Extension.size());
        const auto date = ParseDay(stem.substr(instrument.size() + 1));
        if (!date) continue;
        const auto size = it->file_size(entryError);
        // Leaving out files shorter than one record keeps days without trades out of the list, as
        // Read would return null for them.
        if (entryError || size < static_cast<std::uintmax_t>(TickTapeWriter::BytesPerTrade)) continue;
        days.push_back({*date, name});
    }
    if (ec)
        throw common::Error(fmt::format("No se pudo leer la carpeta de cintas de ticks \"{}\": {}", folder.string(),
                                        ec.message()));
    const auto exact = [&](const DayFile& f) { return std::string_view(f.Name).starts_with(instrument); };
    // unique below keeps the first file of each date, so the order within a date picks the winner:
    // for MES, "MES_20250307.bin" sorts before "mes_20250307.bin" and is the one kept.
    std::sort(days.begin(), days.end(), [&](const DayFile& a, const DayFile& b) {
        if (a.Date != b.Date) return a.Date < b.Date;
        if (exact(a) != exact(b)) return exact(a);
        return a.Name < b.Name;
    });
    days.erase(std::unique(days.begin(), days.end(), [](const DayFile& a, const DayFile& b) { return a.Date == b.Date; }),
               days.end());
    return days;
}

}  // namespace vc::core::replay
