/*
 * Checks how the folder of tick files is chosen, remembered and listed. The choice is a line of
 * text in replay-folder.txt inside the data folder: SaveFolder hands it over to be written and
 * LoadFolder turns it back into a path, falling back to a default. AvailableInstruments then reads
 * symbols and days from the file names found in such a folder. Each test works in a temporary
 * folder of its own.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Core/Common/Errors.h"
#include "Core/Replay/TickTapeFolder.h"
#include "tests/Support/FileText.h"
#include "tests/Support/Saved.h"
#include "tests/Support/TempFolder.h"

namespace fs = std::filesystem;
using namespace std::chrono;
using vc::core::replay::TickTapeFolder;
using vc::test::ReadAll;
using vc::test::TempFolder;
using vc::test::WriteAll;

TEST(TickTapeFolderTest, LoadFolderGivesTheRememberedFolderElseTheDefaultOneCreated) {
    TempFolder data;
    const fs::path defaultFolder = data / "ticks";
    EXPECT_EQ(TickTapeFolder::LoadFolder(data.Path()), defaultFolder.string());  // no file
    // Asking for the folder also creates the default one, so a caller can list it straight away.
    EXPECT_TRUE(fs::is_directory(defaultFolder));

    // A file of nothing but white space counts as no choice at all.
    WriteAll(data / "replay-folder.txt", " \t\r\n");
    EXPECT_EQ(TickTapeFolder::LoadFolder(data.Path()), defaultFolder.string());

    // White space is trimmed at both ends only; the blank inside the name is part of the path.
    WriteAll(data / "replay-folder.txt", "  /datos/mis ticks \r\n");
    EXPECT_EQ(TickTapeFolder::LoadFolder(data.Path()), "/datos/mis ticks");

    WriteAll(data / "replay-folder.txt", " cintas/../mis ticks\n");  // relative: in the data folder
    EXPECT_EQ(TickTapeFolder::LoadFolder(data.Path()), (data / "mis ticks").string());
    // Resolve gives an empty path for blank text; putting the default in its place is left to
    // LoadFolder.
    EXPECT_EQ(TickTapeFolder::Resolve("  ", data.Path()), fs::path());
    EXPECT_EQ(TickTapeFolder::Resolve(" /otra ", data.Path()), fs::path("/otra"));

    // The file has to go first, since a folder cannot be created under a name that a file holds.
    fs::remove(data / "replay-folder.txt");
    fs::create_directory(data / "replay-folder.txt");  // unreadable: falls back
    EXPECT_EQ(TickTapeFolder::LoadFolder(data.Path()), defaultFolder.string());
}

TEST(TickTapeFolderTest, SaveFolderRemembersTheTextAndNeverFails) {
    TempFolder data;
    // The data folder "nueva" does not exist yet: the save has to create it.
    TickTapeFolder::SaveFolder("/datos/cintas ñ", data / "nueva");
    EXPECT_EQ(TickTapeFolder::LoadFolder(data / "nueva"), "/datos/cintas ñ");  // in use while it is written
    EXPECT_EQ(vc::test::ReadSaved(data / "nueva" / "replay-folder.txt"), "/datos/cintas ñ");  // no BOM, nothing more
    EXPECT_EQ(TickTapeFolder::LoadFolder(data / "nueva"), "/datos/cintas ñ");

    // Nothing can be created beneath a plain file, so this save must fail. The caller gets no
    // exception; the failure is found in the outcome kept for that path.
    WriteAll(data / "fichero", "x");
    EXPECT_NO_THROW(TickTapeFolder::SaveFolder("/otra", data / "fichero"));  // a file where a folder should be
    EXPECT_NE(vc::test::SaveOutcome(data / "fichero" / "replay-folder.txt"), "");  // told by the writer
}

TEST(TickTapeFolderTest, AvailableInstrumentsListsEachSymbolsFirstAndLastDay) {
    TempFolder folder;
    // The symbol is what precedes the last underscore, so MES_X is an instrument of its own, and
    // its case is ignored: without mes_20250102.bin the first day of MES would be the 3rd. Names
    // with seven digits, a month 13, a dash, no symbol or another extension are passed over. The
    // files are empty because their size plays no part in this listing.
    for (const char* name : {"mes_20250102.bin", "MES_20250103.bin", "MES_20250110.bin", "MES_2025010.bin",
                             "MES-20250102.bin", "_20250102.bin", "MES_20251302.bin", "MES_20250102.txt",
                             "ES_20250105.bin", "MES_X_20250120.bin"})
        WriteAll(folder / name, "");
    // A folder named like a tape is not a tape, and subfolders are not searched.
    fs::create_directory(folder / "NQ_20250102.bin");
    fs::create_directory(folder / "sub");
    WriteAll(folder / "sub" / "CL_20250102.bin", "");

    const TickTapeFolder::Catalogue expected = {
        {"ES", {year{2025} / January / day{5}, year{2025} / January / day{5}}},
        {"MES", {year{2025} / January / day{2}, year{2025} / January / day{10}}},
        {"MES_X", {year{2025} / January / day{20}, year{2025} / January / day{20}}},
    };
    EXPECT_EQ(TickTapeFolder::AvailableInstruments(folder.Path()), expected);
    // A missing folder is an error here, whereas TickTape::Discover answers it with an empty list.
    EXPECT_THROW(TickTapeFolder::AvailableInstruments(folder / "no-existe"), vc::core::common::Error);
}

TEST(TickTapeFolderTest, NoTicksHelpNamesTheFolder) {
    // The whole sentence is compared, so a change of its wording has to be made here as well.
    EXPECT_EQ(TickTapeFolder::NoTicksHelp("/t"),
              "No hay ficheros de ticks (INSTRUMENTO_aaaammdd.bin) en /t. La aplicación graba los ticks mientras está "
              "abierta y conectada al broker; para usarlos aquí hay que convertirlos a estos ficheros por día (botón "
              "«Exportar ticks grabados» de Replay en el gráfico), o copiar a esa carpeta los que ya tengas.");
}
