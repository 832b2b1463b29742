/*
 * Checks the daily tick files from both ends: TickTapeWriter turns ticks into a file of 12-byte
 * records, and TickTape finds those files by name and reads them back as a TickDay of three
 * columns. The expected bytes are built by a local helper, so the file format is fixed
 * independently of the writer. Further tests cover rounding, failed writes, refused arguments, the
 * names that count as tapes, damaged files and the search by time within a day.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Core/Common/Errors.h"
#include "Core/Market/Tick.h"
#include "Core/Replay/TickTape.h"
#include "Core/Replay/TickTapeWriter.h"
#include "tests/Support/FileText.h"
#include "tests/Support/TempFolder.h"
#include "tests/Support/UtcTime.h"

namespace fs = std::filesystem;
using namespace std::chrono;
using vc::core::market::Tick;
using vc::core::replay::TickDay;
using vc::core::replay::TickTape;
using vc::core::replay::TickTapeWriter;
using vc::test::ReadAll;
using vc::test::TempFolder;
using vc::test::Utc;
using vc::test::WriteAll;

namespace {

constexpr year_month_day Jan2{year{2024}, January, day{2}};
constexpr double TickSize = 0.25;
constexpr double Nan = std::numeric_limits<double>::quiet_NaN();

// One record as it lies in the file: milliseconds since midnight UTC, price in ticks and volume,
// four bytes each with the lowest first. The cast to unsigned lets negative values shift out as
// two's complement. For example 19201 (0x4B01) becomes 01 4B 00 00 and -1000 becomes 18 FC FF FF.
std::string Record(std::int32_t ms, std::int32_t price, std::int32_t volume) {
    std::string bytes;
    for (std::int32_t v : {ms, price, volume})
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF));
    return bytes;
}

// Copies the column into a vector because std::span has no equality operator for EXPECT_EQ to use.
std::vector<std::int32_t> Column(std::span<const std::int32_t> column) { return {column.begin(), column.end()}; }

TEST(TickTapeTest, WrittenDayReadsBackAsItsRecords) {
    TempFolder temp;
    // Two levels that do not exist yet, so the writer has to create the parents too.
    const fs::path folder = temp.Path() / "cintas" / "es";
    const double start = Utc(2024, 1, 2);
    const std::vector<Tick> ticks = {
        {start + 0.001, 4800.25, 3, 4800.0, 4800.25},
        {start + 3600.5, 4801.0, 1},
        {start + 3600.5, 4801.0, 1},  // duplicates are kept
        {start + 86399.25, 4799.75, 12},
    };
    EXPECT_EQ(TickTapeWriter::Write(folder, "MES", Jan2, ticks, TickSize), 4);
    EXPECT_EQ(TickTapeWriter::FileName("MES", Jan2), "MES_20240102.bin");
    // Prices are divided by the tick size, 4800.25 / 0.25 = 19201, and times become milliseconds
    // of the day, 3600.5 s = 3600500. The last two values of the first tick leave no trace in the
    // file: four ticks give exactly 48 bytes.
    EXPECT_EQ(ReadAll(folder / "MES_20240102.bin"),
              Record(1, 19201, 3) + Record(3600500, 19204, 1) + Record(3600500, 19204, 1) + Record(86399250, 19199, 12));
    // The writer works through a temporary file beside the tape, which must be gone once the write
    // has succeeded.
    EXPECT_FALSE(fs::exists(folder / "MES_20240102.bin.tmp"));

    const TickTape tape(folder, "MES");
    ASSERT_EQ(tape.Days(), std::vector<year_month_day>{Jan2});
    EXPECT_EQ(tape.FileFor(Jan2), folder / "MES_20240102.bin");
    const auto day = tape.Read(Jan2);
    ASSERT_TRUE(day);
    EXPECT_EQ(day->Date(), Jan2);
    EXPECT_EQ(day->Count(), 4);
    // Midnight UTC of 2 January 2024; adding a record's milliseconds to it gives the record's
    // absolute time.
    EXPECT_EQ(day->StartUnixMilliseconds(), 1704153600000);
    EXPECT_EQ(Column(day->Milliseconds()), (std::vector<std::int32_t>{1, 3600500, 3600500, 86399250}));
    EXPECT_EQ(Column(day->PriceTicks()), (std::vector<std::int32_t>{19201, 19204, 19204, 19199}));
    EXPECT_EQ(Column(day->Volumes()), (std::vector<std::int32_t>{3, 1, 1, 12}));
}

// Each field is rounded to the nearest whole number, halves going to the even one, and then held
// within 32 bits instead of wrapping round.
TEST(TickTapeTest, WriteRoundsAndSaturatesEachField) {
    const double start = Utc(2024, 1, 2);
    const std::int32_t max = std::numeric_limits<std::int32_t>::max();
    const std::int32_t min = std::numeric_limits<std::int32_t>::min();
    struct Case {
        const char* name;
        Tick tick;
        std::int32_t ms, price, volume;
    };
    // A price of 100.125 is 400.5 ticks and becomes 400, while 100.375 is 401.5 and becomes 402. A
    // size never falls below 1, not even for NaN, but a price without a value becomes 0. Times are
    // not held within the day: 86399.9996 s rounds up to 86,400,000 ms, a second before midnight
    // is -1000, and 1e7 s would be 1e10 ms, so it stops at the largest 32-bit value.
    const Case cases[] = {
        {"size 0.3 is at least one contract", {start, 100, 0.3}, 0, 400, 1},
        {"size 2.5 rounds to even", {start, 100, 2.5}, 0, 400, 2},
        {"size 3.5 rounds to even", {start, 100, 3.5}, 0, 400, 4},
        {"size zero and negative", {start, 100, -7}, 0, 400, 1},
        {"size without a value", {start, 100, Nan}, 0, 400, 1},
        {"price halfway between ticks, even below", {start, 100.125, 1}, 0, 400, 1},
        {"price halfway between ticks, even above", {start, 100.375, 1}, 0, 402, 1},
        {"last instant of the day", {start + 86399.9996, 100, 1}, 86'400'000, 400, 1},
        {"one second before the day", {start - 1, 100, 1}, -1000, 400, 1},
        {"price beyond the range", {start, 1e12, 1}, 0, max, 1},
        {"price below the range", {start, -1e12, 1}, 0, min, 1},
        {"price without a value", {start, Nan, 1}, 0, 0, 1},
        {"size beyond the range", {start, 100, 1e10}, 0, 400, max},
        {"time far after the day", {start + 1e7, 100, 1}, max, 400, 1},
    };
    for (const auto& c : cases) {
        TempFolder temp;
        // The span wraps the single tick of the case without copying it into a list.
        ASSERT_EQ(TickTapeWriter::Write(temp.Path(), "ES", Jan2, std::span(&c.tick, 1), TickSize), 1) << c.name;
        EXPECT_EQ(ReadAll(temp / "ES_20240102.bin"), Record(c.ms, c.price, c.volume)) << c.name;
    }
}

TEST(TickTapeTest, EmptyListWritesNothing) {
    TempFolder temp;
    const fs::path folder = temp.Path() / "nueva";
    EXPECT_EQ(TickTapeWriter::Write(folder, "MES", Jan2, {}, TickSize), 0);
    // An empty list must not even create the folder, so a day without ticks leaves nothing on
    // disk.
    EXPECT_FALSE(fs::exists(folder));
}

TEST(TickTapeTest, RewritingADayReplacesItsTapeWhole) {
    TempFolder temp;
    const double start = Utc(2024, 1, 2);
    const std::vector<Tick> three = {{start, 1, 1}, {start + 1, 2, 1}, {start + 2, 3, 1}};
    TickTapeWriter::Write(temp.Path(), "MES", Jan2, three, 1);
    // The second tape is shorter on purpose: 12 bytes over 36. Writing over the old file in place
    // would leave two old records behind the new one.
    TickTapeWriter::Write(temp.Path(), "MES", Jan2, std::span(three).first(1), 1);
    EXPECT_EQ(ReadAll(temp / "MES_20240102.bin"), Record(0, 1, 1));
}

TEST(TickTapeTest, AFailedWriteLeavesTheEarlierTapeAndSaysWhy) {
    TempFolder temp;
    const double start = Utc(2024, 1, 2);
    const std::vector<Tick> ticks = {{start, 1, 1}};
    TickTapeWriter::Write(temp.Path(), "MES", Jan2, ticks, 1);
    // A folder under the temporary name blocks the writer before it can touch the real tape.
    fs::create_directory(temp / "MES_20240102.bin.tmp");  // the temporary file cannot be made
    const std::vector<Tick> other = {{start + 5, 9, 9}, {start + 6, 9, 9}};
    try {
        TickTapeWriter::Write(temp.Path(), "MES", Jan2, other, 1);
        // Reached only if nothing was thrown; the check of the tape below still runs then.
        ADD_FAILURE() << "the write should fail";
    } catch (const vc::core::common::Error& e) {
        EXPECT_NE(std::string(e.what()).find("No se pudo"), std::string::npos) << e.what();
    }
    // The price and volume of 9 must not appear: the earlier record is still the whole file.
    EXPECT_EQ(ReadAll(temp / "MES_20240102.bin"), Record(0, 1, 1));
}

// The symbol becomes part of a file name, the tick size is a divisor and the date names the tape,
// so each is checked before the folder is created.
TEST(TickTapeTest, BadArgumentsAreRefusedBeforeAnyFileIsTouched) {
    TempFolder temp;
    const fs::path folder = temp.Path() / "cintas";
    const std::vector<Tick> ticks = {{Utc(2024, 1, 2), 1, 1}};
    for (const char* instrument : {"../MES", "a/b", "a\\b", "", ".", ".."})
        EXPECT_THROW(TickTapeWriter::Write(folder, instrument, Jan2, ticks, TickSize),
                     vc::core::common::ArgumentOutOfRangeError)
            << instrument;
    for (double tickSize : {0.0, -0.25, Nan, std::numeric_limits<double>::infinity()})
        EXPECT_THROW(TickTapeWriter::Write(folder, "MES", Jan2, ticks, tickSize),
                     vc::core::common::ArgumentOutOfRangeError)
            << tickSize;
    // A year_month_day can hold a date that does not exist, such as 30 February, so the writer has
    // to check it.
    EXPECT_THROW(TickTapeWriter::Write(folder, "MES", year{2024} / February / day{30}, ticks, TickSize),
                 vc::core::common::ArgumentOutOfRangeError);
    EXPECT_FALSE(fs::exists(folder));
    // The parent is looked at as well, because "../MES" would have put its file there and not in
    // "cintas".
    EXPECT_TRUE(fs::is_empty(temp.Path()));
}

TEST(TickTapeTest, SymbolsNeverReachOutsideTheFolder) {
    TempFolder temp;
    fs::create_directory(temp / "cintas");
    // With "../MES" as symbol, joining folder and file name would lead to exactly this file, which
    // is a readable tape.
    WriteAll(temp / "MES_20240102.bin", Record(0, 1, 1));  // beside the folder, not in it
    // Building the tape with such a symbol is accepted and Days() is merely empty; the refusal
    // comes when a path is asked for, by Read or FileFor.
    const TickTape tape(temp / "cintas", "../MES");
    EXPECT_TRUE(tape.Days().empty());
    EXPECT_THROW(tape.Read(Jan2), vc::core::common::ArgumentOutOfRangeError);
    EXPECT_THROW(tape.FileFor(Jan2), vc::core::common::ArgumentOutOfRangeError);
}

// A tape counts if its name is the symbol in any case, an underscore, eight digits that form a
// real date and ".bin", and if it holds at least one whole record of 12 bytes. The files are
// created out of date order so that the sorting shows.
TEST(TickTapeTest, DiscoverListsTheUsableTapesOfTheInstrumentInDateOrder) {
    TempFolder temp;
    const std::string twoRecords = Record(0, 1, 1) + Record(5, 2, 1);
    WriteAll(temp / "MES_20240105.bin", twoRecords);
    // Bytes left over after the last whole record do not rule a tape out.
    WriteAll(temp / "MES_20231229.bin", twoRecords + "x");                 // 25 bytes
    WriteAll(temp / "MES_20240102.bin", Record(0, 1, 1));                  // exactly 12 bytes
    WriteAll(temp / "MES_20240103.bin", Record(0, 1, 1).substr(0, 11));    // 11 bytes
    WriteAll(temp / "MES_2024013.bin", twoRecords);                        // seven digits
    WriteAll(temp / "MES_abc.bin", twoRecords);
    WriteAll(temp / "MES_2024010a.bin", twoRecords);
    WriteAll(temp / "MES_20241301.bin", twoRecords);                       // no month 13
    WriteAll(temp / "MES_20230229.bin", twoRecords);                       // no 29 February in 2023
    // std::chrono takes year 0 as valid, so refusing it needs a rule beyond the date check.
    WriteAll(temp / "MES_00000101.bin", twoRecords);                       // no year 0
    WriteAll(temp / "MES_ 2024010.bin", twoRecords);                       // white space
    WriteAll(temp / "MES2_20240104.bin", twoRecords);                      // another instrument
    WriteAll(temp / "MES_X_20240104.bin", twoRecords);                     // another instrument
    // This is the file that puts 4 January in the list for MES.
    WriteAll(temp / "mes_20240104.bin", twoRecords);                       // the symbol in another case
    WriteAll(temp / "MES_20240106.bin.tmp", twoRecords);                   // a stray temporary
    // Unlike the symbol, the extension has to match in case.
    WriteAll(temp / "MES_20240108.BIN", twoRecords);
    fs::create_directory(temp / "MES_20240107.bin");                       // a folder
    fs::create_directory(temp / "sub");
    WriteAll(temp / "sub" / "MES_20240109.bin", twoRecords);               // subfolders are not searched

    const std::vector<year_month_day> expected = {year{2023} / December / day{29}, Jan2,
                                                  year{2024} / January / day{4}, year{2024} / January / day{5}};
    EXPECT_EQ(TickTape::Discover(temp.Path(), "MES"), expected);
    EXPECT_EQ(TickTape(temp.Path(), "MES").Days(), expected);
    EXPECT_EQ(TickTape::Discover(temp.Path(), "MES2"), std::vector<year_month_day>{year{2024} / January / day{4}});
    // Neither a missing folder nor a file in its place is an error: there are simply no tapes.
    EXPECT_TRUE(TickTape::Discover(temp / "no-existe", "MES").empty());
    EXPECT_TRUE(TickTape::Discover(temp / "MES_20240105.bin", "MES").empty());  // a file, not a folder
}

TEST(TickTapeTest, ReadKeepsWholeRecordsAndGivesNoneWithoutAny) {
    TempFolder temp;
    // The tape is built while the folder is still empty, so Read has to look for the file at the
    // time of the call.
    const TickTape tape(temp.Path(), "MES");
    const year_month_day jan3 = year{2024} / January / day{3};
    const year_month_day jan4 = year{2024} / January / day{4};
    // 25 bytes hold two whole records, and the odd byte at the end is dropped. The negative price
    // checks that the sign survives the reading.
    WriteAll(temp / "MES_20240102.bin", Record(7, 8, 9) + Record(10, -11, 12) + "z");
    WriteAll(temp / "MES_20240103.bin", Record(7, 8, 9).substr(0, 11));
    WriteAll(temp / "MES_20240104.bin", "");

    const auto read = tape.Read(Jan2);
    ASSERT_TRUE(read);
    EXPECT_EQ(Column(read->Milliseconds()), (std::vector<std::int32_t>{7, 10}));
    EXPECT_EQ(Column(read->PriceTicks()), (std::vector<std::int32_t>{8, -11}));
    EXPECT_EQ(Column(read->Volumes()), (std::vector<std::int32_t>{9, 12}));
    // Eleven bytes, no bytes and no file at all give the same answer, a null pointer, so callers
    // need a single test for a day without ticks.
    EXPECT_EQ(tape.Read(jan3), nullptr);
    EXPECT_EQ(tape.Read(jan4), nullptr);
    EXPECT_EQ(tape.Read(year{2024} / January / day{5}), nullptr);  // no file
    EXPECT_EQ(ReadAll(temp / "MES_20240102.bin").size(), 25u);    // reading changes nothing
}

TEST(TickTapeTest, ASymbolSpelledInAnotherCaseIsFoundAndRead) {
    TempFolder temp;
    const year_month_day jan3 = year{2024} / January / day{3};
    WriteAll(temp / "mes_20240102.bin", Record(7, 8, 9));
    WriteAll(temp / "Mes_20240103.bin", Record(1, 2, 3));
    // Both spellings exist for 3 January, which takes a file system that tells case apart. The day
    // is listed once, and the price of 5 read below shows that this file was chosen.
    WriteAll(temp / "MES_20240103.bin", Record(4, 5, 6));  // the exact spelling wins

    const TickTape tape(temp.Path(), "MES");
    EXPECT_EQ(tape.Days(), (std::vector<year_month_day>{Jan2, jan3}));
    EXPECT_EQ(tape.FileFor(Jan2), temp / "mes_20240102.bin");
    const auto first = tape.Read(Jan2);
    ASSERT_TRUE(first);
    EXPECT_EQ(Column(first->PriceTicks()), std::vector<std::int32_t>{8});
    const auto second = tape.Read(jan3);
    ASSERT_TRUE(second);
    EXPECT_EQ(Column(second->PriceTicks()), std::vector<std::int32_t>{5});
    // Neither Mes nor MES is spelled "mes", so the first in byte order is taken: "E" (0x45) comes
    // before "e" (0x65).
    EXPECT_EQ(TickTape(temp.Path(), "mes").FileFor(jan3), temp / "MES_20240103.bin");  // no exact one: byte order
}

TEST(TickTapeTest, ReadOfSomethingThatIsNotAFileSaysSo) {
    TempFolder temp;
    // Something that bears the tape's name but cannot be read as a file is an error, not a day
    // without ticks, so here Read throws instead of giving null.
    fs::create_directory(temp / "MES_20240102.bin");
    try {
        (void)TickTape(temp.Path(), "MES").Read(Jan2);
        ADD_FAILURE() << "a folder is not a tape";
    } catch (const vc::core::common::Error& e) {
        EXPECT_NE(std::string(e.what()).find("no es un archivo"), std::string::npos) << e.what();
    }
}

TEST(TickTapeTest, FirstAtOrAfterFindsTheFirstRecordAtOrAfterATime) {
    // The time 200 appears three times, at 1, 2 and 3, and the search must give the first. A time
    // between records gives the next one, 250 giving 4, and a time past the last gives the count,
    // 5, which is not a valid index.
    const TickDay day(Jan2, {100, 200, 200, 200, 300}, {1, 2, 3, 4, 5}, {1, 1, 1, 1, 1});
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {-5, 0}, {0, 0}, {100, 0}, {101, 1}, {200, 1}, {250, 4}, {300, 4}, {301, 5},
        {std::numeric_limits<std::int32_t>::max(), 5}, {std::numeric_limits<std::int32_t>::min(), 0},
    };
    for (const auto& [t, expected] : cases) EXPECT_EQ(day.FirstAtOrAfter(t), expected) << t;
    // With no records the count is 0, so 0 also means that nothing was found.
    EXPECT_EQ(TickDay(Jan2, {}, {}, {}).FirstAtOrAfter(0), 0);
    // The three columns describe the same records and must be of equal length; here the prices are
    // one short.
    EXPECT_THROW(TickDay(Jan2, {1, 2}, {1}, {1, 2}), vc::core::common::ArgumentOutOfRangeError);
}

}  // namespace
