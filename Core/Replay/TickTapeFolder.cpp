/*
 * Remembers which tape folder was chosen and summarises the tapes a folder holds. SaveFolder hands
 * over the text as given and LoadFolder resolves it on reading, so a relative choice follows the
 * data folder if that moves. AvailableInstruments works from file names alone and checks dates
 * with TickTape::ParseDay, the same rule the tape reader uses.
 */
#include "Core/Replay/TickTapeFolder.h"

#include <system_error>

#include <fmt/format.h>

#include "Core/Common/AppLog.h"
#include "Core/Common/BackgroundSaves.h"
#include "Core/Common/Errors.h"
#include "Core/Common/JsonFile.h"
#include "Core/Common/Text.h"
#include "Core/Replay/TickTape.h"

namespace fs = std::filesystem;

namespace vc::core::replay {

namespace {

constexpr std::string_view TapeExtension = ".bin";
constexpr std::size_t DateLength = 8;

}  // namespace

fs::path TickTapeFolder::Resolve(std::string_view text, const fs::path& dataFolder) {
    const fs::path folder(common::Text::Trim(text));
    // An empty path must leave here, because joining it to the data folder would name the data
    // folder itself.
    if (folder.empty() || folder.is_absolute()) return folder;
    // Dots are removed from the text of the path without looking at the disk: "../tapes" under
    // "data/app" becomes "data/tapes".
    return (dataFolder / folder).lexically_normal();
}

std::string TickTapeFolder::LoadFolder(const fs::path& dataFolder) {
    const fs::path file = dataFolder / FolderFile;
    try {
        if (const std::optional<std::string> text = common::JsonFile::SavedText(file)) {
            const fs::path folder = Resolve(*text, dataFolder);
            if (!folder.empty()) return folder.string();
        }
    } catch (...) {
        // After the warning, control goes on to the default folder below, as it does for a blank
        // text.
        common::AppLog::Warning("No se pudo leer la carpeta de ticks recordada", std::current_exception());
    }
    const fs::path folder = dataFolder / DefaultFolderName;
    std::error_code ec;
    // An existing folder is left as it is. A failure to create it is not raised; the path is
    // returned all the same.
    fs::create_directories(folder, ec);
    return folder.string();
}

void TickTapeFolder::SaveFolder(std::string_view folder, const fs::path& dataFolder) {
    common::BackgroundSaves::Save(dataFolder / FolderFile, {}, "la carpeta de ticks recordada", std::string(folder));
}

TickTapeFolder::Catalogue TickTapeFolder::AvailableInstruments(const fs::path& folder) {
    Catalogue catalogue;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // Captures ec by reference, so the message carries the error present when fail is called.
    const auto fail = [&] {
        throw common::Error(
            fmt::format("No se pudo leer la carpeta de cintas de ticks \"{}\": {}", folder.string(), ec.message()));
    };
    if (ec) fail();
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) fail();
        std::error_code entryError;
        if (!it->is_regular_file(entryError)) continue;
        const std::string name = it->path().filename().string();
        if (!name.ends_with(TapeExtension)) continue;
        const std::string_view stem = std::string_view(name).substr(0, name.size() - TapeExtension.size());
        // Splitting at the last underscore lets a symbol contain underscores itself:
        // "ES_H5_20250307.bin" gives ES_H5. An underscore at position 0 would leave an empty
        // symbol.
        const std::size_t underscore = stem.rfind('_');
        if (underscore == std::string_view::npos || underscore == 0) continue;
        const std::string_view datePart = stem.substr(underscore + 1);
        if (datePart.size() != DateLength) continue;
        const auto day = TickTape::ParseDay(datePart);
        if (!day) continue;
        const std::string symbol = common::Text::ToUpperAscii(stem.substr(0, underscore));
        // The first file of a symbol sets both ends of its span, and try_emplace leaves an
        // existing entry untouched. Directory order is unspecified, so later files are tested
        // against both ends: days 5, 3 and 9 give 5 to 5, 3 to 5 and then 3 to 9.
        const auto [entry, added] = catalogue.try_emplace(symbol, Span{*day, *day});
        if (added) continue;
        if (*day < entry->second.First) entry->second.First = *day;
        if (*day > entry->second.Last) entry->second.Last = *day;
    }
    // Needed besides the check in the loop, because a failed increment also makes the iterator
    // equal to the end; without it a partial catalogue would be returned as complete.
    if (ec) fail();
    return catalogue;
}

std::string TickTapeFolder::NoTicksHelp(std::string_view folder) {
    return fmt::format(
        "No hay ficheros de ticks (INSTRUMENTO_aaaammdd.bin) en {}. La aplicación graba los ticks mientras está "
        "abierta y conectada al broker; para usarlos aquí hay que convertirlos a estos ficheros por día (botón "
        "«Exportar ticks grabados» de Replay en el gráfico), o copiar a esa carpeta los que ya tengas.",
        folder);
}

}  // namespace vc::core::replay
