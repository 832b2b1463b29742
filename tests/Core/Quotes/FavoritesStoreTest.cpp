/*
 * Checks the store that keeps the watchlist, the favourites and the user's own instruments in one
 * JSON file. The tests write that file by hand or through the store, then look at what Load
 * returns, what the file holds afterwards and which notices were raised. Loading also makes custom
 * instruments known to the static Instruments lookup, which outlives a single store, so the tests
 * use symbols of their own. Notices are shared in the same way, so a test takes a mark first and
 * reads only what came after it.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Core/Common/AppLog.h"
#include "Core/Common/AtomicFile.h"
#include "Core/Common/Errors.h"
#include "Core/Common/FileNotices.h"
#include "Core/Common/JsonDocument.h"
#include "Core/Market/Instruments.h"
#include "Core/Quotes/FavoritesStore.h"
#include "Support/FileText.h"
#include "Support/Saved.h"
#include "Support/FilesIn.h"
#include "Support/Golden.h"
#include "Support/TempFolder.h"

using namespace vc::core::quotes;
using vc::core::common::AtomicFile;
using vc::core::common::JsonDocument;
using vc::core::market::Instrument;
using vc::core::market::Instruments;
using vc::test::ReadSaved;
using vc::test::TempFolder;
using vc::test::WriteAll;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> SymbolsOf(const std::vector<Instrument>& list) {
    std::vector<std::string> out;
    for (const auto& i : list) out.push_back(i.Symbol);
    return out;
}

// Builds a complete instrument that the store can accept. The description holds "Ñ", "<", ">" and
// "&", so the comparison with the golden file also fixes how such characters are written.
Instrument Custom(const std::string& symbol, const std::string& secType = "FUT") {
    Instrument i;
    i.Symbol = symbol;
    i.Description = "Micro <Ñ> & co";
    i.Exchange = "CME";
    i.TickSize = 0.25;
    i.SimulatedStartPrice = 100;
    i.PointValue = 5;
    i.SecType = secType;
    i.Currency = "USD";
    return i;
}

// Gives each test an empty folder and a store on a file that does not exist yet. Members are
// initialised in the order they are declared, so dir_ has to come before path_, and path_ before
// store_.
class FavoritesStoreTest : public ::testing::Test {
protected:
    TempFolder dir_;
    fs::path path_ = dir_ / "favorites.json";
    FavoritesStore store_{path_};

    // Reads the file anew on each call. The ordered JSON type keeps the keys as they stand in the
    // file, which the check on the first key in UnknownKeysAreKeptAndTheOriginalIsCopiedOnce
    // relies on.
    nlohmann::ordered_json File() { return JsonDocument::Parse(ReadSaved(path_)); }
};

// The two default lists differ: MBT is on the watchlist but is not a favourite.
TEST_F(FavoritesStoreTest, WithoutAFileTheDefaultsApply) {
    EXPECT_EQ(SymbolsOf(store_.Load()), (std::vector<std::string>{"ES", "NQ", "GC", "CL", "MBT"}));
    EXPECT_EQ(SymbolsOf(store_.Favorites()), (std::vector<std::string>{"ES", "NQ", "GC", "CL"}));
    EXPECT_TRUE(store_.Warning().empty());
}

TEST_F(FavoritesStoreTest, StoredListsAreReadAsTheyAre) {
    // An empty watchlist is a valid choice and stays empty, whereas an empty list of favourites
    // gives the four defaults, in line with the rule that the last favourite cannot be removed.
    WriteAll(path_, R"({"watchlist": [], "favorites": []})");
    EXPECT_TRUE(store_.Load().empty());
    EXPECT_EQ(SymbolsOf(store_.Favorites()), (std::vector<std::string>{"ES", "NQ", "GC", "CL"}));
    // The number 5 and the unknown symbol are skipped without spoiling the rest; the order and the
    // repeated NQ are kept.
    WriteAll(path_, R"({"watchlist": ["NQ", 5, "UNKNOWN", "ES", "NQ"]})");
    EXPECT_EQ(SymbolsOf(store_.Load()), (std::vector<std::string>{"NQ", "ES", "NQ"}));
}

TEST_F(FavoritesStoreTest, ACustomTickTooSmallForPricesIsRefusedOnceNamingTheFileAndTheValue) {
    WriteAll(path_, R"({"watchlist": ["FAVTINY", "FAVSMALL"], "custom": [
        {"symbol": "FAVTINY", "tick_size": 1e-300}, {"symbol": "FAVSMALL", "tick_size": 0.00000001}]})");
    // The mark precedes both loads and the notices are compared as a whole list, so a second
    // telling of either one would fail the test.
    std::size_t mark = vc::core::common::FileNotices::Mark();
    // A start price may be at most 1,000,000,000 ticks. With a tick of 0.00000001 that is 10, so
    // the default of 100 does not fit and FAVSMALL loads with 10, while the tick of FAVTINY is
    // below the smallest one allowed.
    EXPECT_EQ(SymbolsOf(store_.Load()), std::vector<std::string>{"FAVSMALL"});
    EXPECT_EQ(SymbolsOf(store_.Load()), std::vector<std::string>{"FAVSMALL"});
    EXPECT_FALSE(Instruments::Find("FAVTINY"));
    EXPECT_EQ(vc::core::common::FileNotices::Since(mark),
              (std::vector<std::string>{"«favorites.json»: el instrumento «FAVTINY» no se carga: el tamaño de tick "
                                        "(1E-300) tiene que ser un número de 0.00000001 en adelante; se conserva en el "
                                        "fichero sin usarlo.",
                                        "«favorites.json»: el instrumento «FAVSMALL»: falta «simulated_start_price» y "
                                        "el precio por defecto, 100, es más de lo que cabe con un tick de 0.00000001 "
                                        "(10 como mucho); se usa 10."}));
    // Adding a favourite rewrites the file, which is when an entry that was refused on loading
    // could be lost.
    store_.AddFavorite(*Instruments::Find("FAVSMALL"));
    EXPECT_EQ(File()["custom"].size(), 2u);  // the refused entry stays
}

TEST_F(FavoritesStoreTest, AbsurdStartPricesAndPointValuesAreRefusedAndOddOnesToldWithTheValueUsed) {
    // One custom entry as raw JSON and what loading it must give. StartPrice and PointValue are
    // compared only when Loads is true, and an empty Told means that no notice at all may appear.
    struct Case {
        std::string Entry;
        bool Loads;
        double StartPrice;
        double PointValue;
        std::string Told;  // after "«favorites.json»: "
    };
    // The limit on the start price moves with the tick: 0.25 × 1,000,000,000 = 250,000,000, which
    // FAVEDGE meets exactly, along with the largest point value. FAVFINE6 shows the default
    // fitting again: 0.0000004 × 1,000,000,000 = 400, above 100. A value that is too large refuses
    // the instrument, while one that is not positive or has the wrong type is replaced by a
    // default.
    const std::vector<Case> cases = {
        {R"({"symbol": "FAVHUGE1", "tick_size": 0.25, "simulated_start_price": 1e15})", false, 0, 0,
         "el instrumento «FAVHUGE1» no se carga: el precio inicial simulado (1000000000000000) tiene que ser un número de "
         "250000000 como mucho con un tick de 0.25; se conserva en el fichero sin usarlo."},
        {R"({"symbol": "FAVHUGE2", "tick_size": 0.25, "simulated_start_price": 1e308})", false, 0, 0,
         "el instrumento «FAVHUGE2» no se carga: el precio inicial simulado (1E+308) tiene que ser un número de "
         "250000000 como mucho con un tick de 0.25; se conserva en el fichero sin usarlo."},
        {R"({"symbol": "FAVHUGE3", "tick_size": 0.25, "point_value": 1e308})", false, 0, 0,
         "el instrumento «FAVHUGE3» no se carga: el valor del punto (1E+308) tiene que ser un número de 1000000000 "
         "como mucho; se conserva en el fichero sin usarlo."},
        {R"({"symbol": "FAVEDGE", "tick_size": 0.25, "simulated_start_price": 250000000, "point_value": 1e9})", true,
         250000000, 1e9, ""},
        // The default start price (100, as the program writes it, or none) with a tick too fine for it
        // becomes the largest start on the 32-bit grid; another start beyond it is refused.
        {R"({"symbol": "FAVFINE", "tick_size": 1e-8, "simulated_start_price": 100})", true, 10, 1,
         "el instrumento «FAVFINE»: «simulated_start_price» vale 100, más de lo que cabe con un tick de 0.00000001 (10 "
         "como mucho); se usa 10."},
        {R"({"symbol": "FAVFINE2", "tick_size": 1e-8})", true, 10, 1,
         "el instrumento «FAVFINE2»: falta «simulated_start_price» y el precio por defecto, 100, es más de lo que cabe "
         "con un tick de 0.00000001 (10 como mucho); se usa 10."},
        {R"({"symbol": "FAVFINE3", "tick_size": 1e-8, "simulated_start_price": -5})", true, 10, 1,
         "el instrumento «FAVFINE3»: «simulated_start_price» vale -5, que no es mayor que 0; se usa 10."},
        {R"({"symbol": "FAVFINE4", "tick_size": 1e-8, "simulated_start_price": 150})", false, 0, 0,
         "el instrumento «FAVFINE4» no se carga: el precio inicial simulado (150) tiene que ser un número de 10 como "
         "mucho con un tick de 0.00000001; se conserva en el fichero sin usarlo."},
        {R"({"symbol": "FAVFINE5", "tick_size": 1e-8, "simulated_start_price": 10})", true, 10, 1, ""},
        {R"({"symbol": "FAVFINE6", "tick_size": 4e-7})", true, 100, 1, ""},
        // A tick no instrument has would put the prices beyond what a double holds.
        {R"({"symbol": "FAVCOARSE", "tick_size": 1e308})", false, 0, 0,
         "el instrumento «FAVCOARSE» no se carga: el tamaño de tick (1E+308) tiene que ser un número de 1000000 como "
         "mucho; se conserva en el fichero sin usarlo."},
        {R"({"symbol": "FAVCOARSE2", "tick_size": 1e6})", true, 100, 1, ""},
        {R"({"symbol": "FAVNEG", "tick_size": 0.25, "simulated_start_price": -5, "point_value": "x"})", true, 100, 1,
         "el instrumento «FAVNEG»: «simulated_start_price» vale -5, que no es mayor que 0; se usa 100."},
        {R"({"symbol": "FAVNEG2", "tick_size": 0.25, "point_value": "x", "currency": 5})", true, 100, 1,
         "el instrumento «FAVNEG2»: «currency» vale 5, que no es un texto; se usa \"USD\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Entry);
        // The symbol is read out of the entry so that the watchlist below names the same
        // instrument. Each case needs a different one: had an earlier case loaded that symbol, the
        // check that Find returns nothing for a refused entry could fail.
        const std::string symbol = JsonDocument::Parse(c.Entry)["symbol"].get<std::string>();
        // The entry is pasted in as text, so numbers such as 1e308 reach the loader exactly as the
        // case spells them.
        WriteAll(path_, R"({"watchlist": [")" + symbol + R"("], "custom": [)" + c.Entry + "]}");
        std::size_t mark = vc::core::common::FileNotices::Mark();
        const auto list = store_.Load();
        // This has to be an ASSERT: it ends the test before list[0] is read from an empty list.
        ASSERT_EQ(list.size(), c.Loads ? 1u : 0u);
        EXPECT_EQ(Instruments::Find(symbol).has_value(), c.Loads);
        if (c.Loads) {
            EXPECT_EQ(list[0].SimulatedStartPrice, c.StartPrice);
            EXPECT_EQ(list[0].PointValue, c.PointValue);
        }
        const auto told = vc::core::common::FileNotices::Since(mark);
        // With a text to look for, other notices may stand beside it, as an entry can have more
        // than one odd value: FAVNEG has both a bad start price and a bad point value.
        if (c.Told.empty())
            EXPECT_TRUE(told.empty());
        else
            EXPECT_NE(std::find(told.begin(), told.end(), "«favorites.json»: " + c.Told), told.end())
                << (told.empty() ? "" : told.front());
        EXPECT_NE(ReadSaved(path_).find(symbol), std::string::npos);  // the file keeps the entry as written
    }
}

TEST_F(FavoritesStoreTest, CustomInstrumentsFollowTheirReadRules) {
    // FAVA has a zero tick. FAVB is on the watchlist, but no entry defines it, since the second
    // one has no symbol. The bare 7 is not an object. All of these are passed over, and the
    // entries after them still load.
    WriteAll(path_, R"({"watchlist": ["FAVA", "FAVB", "FAVC", "FAVD"], "custom": [
        {"symbol": "FAVA", "tick_size": 0},
        {"tick_size": 0.5},
        {"symbol": "FAVC", "tick_size": 0.5, "simulated_start_price": -1, "point_value": "x"},
        {"symbol": "FAVD", "tick_size": 0.01, "sec_type": "", "currency": 5, "description": "D"},
        7]})");
    const auto list = store_.Load();
    ASSERT_EQ(SymbolsOf(list), (std::vector<std::string>{"FAVC", "FAVD"}));
    // FAVC keeps its place with defaults for the two bad values: 100 for the start price of -1 and
    // 1 for the point value "x". In FAVD an empty sec_type counts as missing and becomes FUT.
    EXPECT_EQ(list[0].SimulatedStartPrice, 100);
    EXPECT_EQ(list[0].PointValue, 1);
    EXPECT_EQ(list[1].SecType, "FUT");
    EXPECT_EQ(list[1].Currency, "USD");
    EXPECT_EQ(list[1].Description, "D");
}

TEST_F(FavoritesStoreTest, ACustomInstrumentTradedThroughAnUnknownSymbolIsRefused) {
    TempFolder logs;
    // The refusals are checked through the log, so it is pointed at a folder that belongs to this
    // test.
    vc::core::common::AppLog::Configure(logs.Path());
    WriteAll(path_, R"({"watchlist": ["FAVBASE", "FAVCROSS", "FAVORPHAN"], "custom": [
        {"symbol": "FAVBASE", "tick_size": 0.25},
        {"symbol": "FAVCROSS", "tick_size": 0.25, "trade_symbol": "FAVBASE"},
        {"symbol": "FAVORPHAN", "tick_size": 0.25, "trade_symbol": "NOSUCH"}]})");
    const auto list = store_.Load();
    ASSERT_EQ(SymbolsOf(list), (std::vector<std::string>{"FAVBASE", "FAVCROSS"}));
    // The trade symbol may name another custom instrument of the same file, here one that is
    // defined before it.
    EXPECT_EQ(list[1].TradeInstrument().Symbol, "FAVBASE");
    EXPECT_FALSE(Instruments::Find("FAVORPHAN"));

    // The same rule holds for an instrument added by a call: it is turned down and does not become
    // known to Instruments either.
    Instrument orphan = Custom("FAVORPHAN2");
    orphan.TradeSymbol = "NOSUCH";
    EXPECT_FALSE(store_.AddToWatchlist(orphan));
    EXPECT_FALSE(Instruments::Find("FAVORPHAN2"));
    // The log is closed before its file is read and before its temporary folder goes away at the
    // end of the test. CurrentFile still gives the path after that.
    vc::core::common::AppLog::Shutdown();
    const std::string log = ReadSaved(*vc::core::common::AppLog::CurrentFile());
    EXPECT_NE(log.find("Instrumento \"FAVORPHAN\" rechazado: se opera a través de \"NOSUCH\""), std::string::npos) << log;
    EXPECT_NE(log.find("Instrumento \"FAVORPHAN2\" rechazado"), std::string::npos) << log;
}

TEST_F(FavoritesStoreTest, AddingAFoundInstrumentWritesTheGoldenFile) {
    // There is no file yet, so this first save also writes out the default lists, with GOLDA added
    // to them.
    ASSERT_TRUE(store_.AddToWatchlist(Custom("GOLDA")));
    EXPECT_EQ(ReadSaved(path_), vc::test::Golden(__FILE__, "favorites.json"));
    ASSERT_TRUE(store_.AddFavorite(Custom("GOLDA")));
    const auto file = File();
    // GOLDA is already stored as a custom instrument, so making it a favourite adds its symbol to
    // that list without a second definition.
    EXPECT_EQ(file["custom"].size(), 1u);
    EXPECT_EQ(file["favorites"].back(), "GOLDA");
    EXPECT_EQ(SymbolsOf(store_.Load()).back(), "GOLDA");
}

// ES is already known as a future, and the same symbol as a stock would be ambiguous. The refusal
// comes before any save, so no file appears.
TEST_F(FavoritesStoreTest, AStockOnABuiltInFutureSymbolIsRefused) {
    EXPECT_FALSE(store_.AddToWatchlist(Custom("ES", "STK")));
    EXPECT_FALSE(fs::exists(path_));
}

TEST_F(FavoritesStoreTest, RemovingAndReorderingTheWatchlist) {
    // Removing from the defaults stores the four that remain, which turns the default list into a
    // saved one.
    store_.RemoveFromWatchlist("MBT");
    EXPECT_EQ(File()["watchlist"], nlohmann::ordered_json::parse(R"(["ES","NQ","GC","CL"])"));
    store_.RemoveFromWatchlist("ZZZ");  // nothing removed, nothing written
    // LOST is not a known instrument, so Load does not show it and a caller cannot include it in
    // the new order. SetOrder keeps it all the same, behind the ordered symbols.
    WriteAll(path_, R"({"watchlist": ["ES", "LOST", "NQ"]})");
    EXPECT_TRUE(store_.SetOrder({"NQ", "ES"}));
    EXPECT_EQ(File()["watchlist"], nlohmann::ordered_json::parse(R"(["NQ","ES","LOST"])"));
    // The new order must hold exactly the symbols that are shown: GC is not among them, and NQ
    // alone leaves out ES. Either way the call returns false.
    EXPECT_FALSE(store_.SetOrder({"NQ", "GC"}));
    EXPECT_FALSE(store_.SetOrder({"NQ"}));
}

TEST_F(FavoritesStoreTest, TheLastFavouriteCannotBeRemoved) {
    WriteAll(path_, R"({"favorites": ["ES", "NQ"]})");
    // CL is not in the stored list, so there is nothing to remove. After ES goes, NQ is the last
    // one and has to stay.
    EXPECT_FALSE(store_.RemoveFavorite("CL"));
    EXPECT_TRUE(store_.RemoveFavorite("ES"));
    EXPECT_FALSE(store_.RemoveFavorite("NQ"));
    EXPECT_EQ(File()["favorites"], nlohmann::ordered_json::parse(R"(["NQ"])"));
}

TEST_F(FavoritesStoreTest, UnknownKeysAreKeptAndTheOriginalIsCopiedOnce) {
    const std::string first = R"({"theme": {"dark": true}, "watchlist": ["ES"]})";
    WriteAll(path_, first);
    ASSERT_TRUE(store_.AddToWatchlist(*Instruments::Find("NQ")));
    const auto file = File();
    EXPECT_EQ(file.begin().key(), "theme");
    EXPECT_EQ(file["theme"]["dark"], true);
    // NQ is built in, so saving it adds no "custom" key to a file that had none.
    EXPECT_FALSE(file.contains("custom"));
    EXPECT_EQ(ReadSaved(AtomicFile::OriginalCopyPathFor(path_)), first);
    // A second save must not replace the copy: it still holds the text from before the first one,
    // not the result of that save.
    store_.RemoveFromWatchlist("ES");
    EXPECT_EQ(ReadSaved(AtomicFile::OriginalCopyPathFor(path_)), first);
}

TEST_F(FavoritesStoreTest, ACrashBeforeTheRenameLeavesTheOldFileWhole) {
    store_.RemoveFromWatchlist("MBT");
    const std::string before = ReadSaved(path_);
    AtomicFile::WriteTemporary(path_, "{\"watchlist\": [");  // the writer stops after the temporary file
    EXPECT_EQ(SymbolsOf(store_.Load()).size(), 4u);
    fs::remove(path_.string() + ".tmp");
    // A folder with the name of the temporary file makes the next save fail before it can replace
    // the real file.
    fs::create_directory(path_.string() + ".tmp");
    vc::test::AllSaved();  // other tests' writes told before the mark
    std::size_t mark = vc::core::common::FileNotices::Mark();
    store_.RemoveFromWatchlist("ES");
    EXPECT_EQ(ReadSaved(path_), before);
    const std::vector<std::string> told = vc::test::NoticesWith(mark, "No se pudieron guardar los favoritos en «favorites.json»: ");
    // The failed save must leave the file as it was and be told to the user exactly once.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].starts_with("No se pudieron guardar los favoritos en «favorites.json»: ")) << told[0];
}

TEST_F(FavoritesStoreTest, AnUnreadableFileIsKeptAsideAndNeverOverwritten) {
    // The first text is cut off; the other two are valid JSON, but not an object at the top level.
    // Each gets a folder of its own, so the count of one file set aside holds for every round.
    for (const char* bad : {"{\"watchlist\": [\"ES\"", "[\"ES\"]", "\"ES\""}) {
        TempFolder dir;
        FavoritesStore store(dir / "favorites.json");
        WriteAll(dir / "favorites.json", bad);
        EXPECT_EQ(SymbolsOf(store.Load()).size(), 5u) << bad;
        EXPECT_NE(store.Warning().find("favoritos"), std::string::npos);
        const auto aside = vc::test::FilesIn(dir.Path(), "favorites.json.corrupt-");
        ASSERT_EQ(aside.size(), 1u);
        // This save puts a new file in the place of the bad one; the copy set aside must still
        // hold the bad text unchanged.
        store.RemoveFromWatchlist("MBT");
        EXPECT_EQ(ReadSaved(dir / aside[0]), bad);
    }
}

}  // namespace
