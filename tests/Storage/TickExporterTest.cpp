/*
 * Checks the export of stored ticks to tape files, one for each instrument and UTC day that has
 * trades. The fixture saves ticks in a TickStore, exports them and collects the progress texts;
 * the tapes are then read back with TickTape or as raw bytes. Running the export again over the
 * same folder shows which days are kept and which are rewritten.
 */
#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <vector>

#include "Core/Common/Errors.h"
#include "Core/Market/Tick.h"
#include "Core/Replay/TickTape.h"
#include "Storage/TickExporter.h"
#include "Storage/TickStore.h"
#include "Support/FileText.h"
#include "Support/TempFolder.h"

namespace tick_exporter_test {

using namespace std::chrono;
using vc::core::market::Tick;
using vc::core::replay::TickTape;
using vc::storage::TickExporter;
using vc::storage::TickStore;
using vc::test::ReadAll;
using vc::test::TempFolder;
using vc::test::WriteAll;
namespace fs = std::filesystem;

constexpr double Jan2 = 1735776000;  // 2025-01-02 00:00 UTC
constexpr double Day = 86400;

class TickExporterTest : public ::testing::Test {
protected:
    // Clears the texts of the previous run, so progress_ describes the latest export alone.
    TickExporter::Result Export() {
        progress_.clear();
        return TickExporter::Export(store_, tapes_, [this](const std::string& text) { progress_.push_back(text); });
    }

    // The tape path and the store are built from this folder, so it has to be declared first; it
    // is also destroyed last.
    TempFolder folder_;
    fs::path tapes_ = folder_ / "cintas";
    TickStore store_{folder_ / "ticks.sqlite"};
    std::vector<std::string> progress_;
};

TEST_F(TickExporterTest, AnEmptyStoreExportsNothing) {
    EXPECT_EQ(Export(), (TickExporter::Result{0, 0, 0}));
    EXPECT_TRUE(progress_.empty());
    // Even the tape folder is not created when there is nothing to write.
    EXPECT_FALSE(fs::exists(tapes_));
}

TEST_F(TickExporterTest, WritesOneTapePerSymbolAndDayWithTicks) {
    const std::vector<Tick> es = {{Jan2 + 10, 5000.25, 2}, {Jan2 + 20.5, 5000.5, 1}, {Jan2 + 2 * Day + 1, 5001, 3}};
    // Half a second before midnight UTC, so it still belongs to 2 January.
    const std::vector<Tick> mes = {{Jan2 + Day - 0.5, 6000, 1}};
    store_.Save("ES", es);
    store_.Save("MES", mes);
    store_.Save("ZZZ", mes);  // not an instrument: not exported

    // The numbers are days written, trades in them and days kept: two ES days and one MES day,
    // with 2 + 1 + 1 trades. The empty 3 January is announced in the progress but gets no tape.
    EXPECT_EQ(Export(), (TickExporter::Result{3, 4, 0}));
    EXPECT_EQ(progress_, (std::vector<std::string>{"Exportando ES 02/01/2025…", "Exportando ES 03/01/2025…",
                                                   "Exportando ES 04/01/2025…", "Exportando MES 02/01/2025…"}));
    const TickTape esTape(tapes_, "ES");
    EXPECT_EQ(esTape.Days(), (std::vector<year_month_day>{year{2025} / January / day{2}, year{2025} / January / day{4}}));
    const auto first = esTape.Read(year{2025} / January / day{2});
    ASSERT_TRUE(first);
    // Times are milliseconds from the start of the day, so 20.5 s becomes 20500.
    EXPECT_EQ(std::vector<std::int32_t>(first->Milliseconds().begin(), first->Milliseconds().end()),
              (std::vector<std::int32_t>{10000, 20500}));
    // Prices are whole ticks: 5000.25 / 0.25 = 20001.
    EXPECT_EQ(std::vector<std::int32_t>(first->PriceTicks().begin(), first->PriceTicks().end()),
              (std::vector<std::int32_t>{20001, 20002}));
    EXPECT_EQ(TickTape(tapes_, "MES").Days(), std::vector<year_month_day>{year{2025} / January / day{2}});
    EXPECT_FALSE(fs::exists(tapes_ / "ZZZ_20250102.bin"));
}

TEST_F(TickExporterTest, ASecondExportKeepsUnchangedDaysAndRewritesAGrownOne) {
    store_.Save("ES", std::vector<Tick>{{Jan2 + 10, 5000, 1}, {Jan2 + Day + 10, 5000, 1}});
    EXPECT_EQ(Export(), (TickExporter::Result{2, 2, 0}));
    const fs::path jan2 = tapes_ / "ES_20250102.bin";
    // A tick takes 12 bytes on the tape. Keeping this filler shows that the length is compared,
    // not the contents.
    WriteAll(jan2, std::string(12, 'x'));  // as long as the day's ticks: left alone

    EXPECT_EQ(Export(), (TickExporter::Result{0, 0, 2}));
    EXPECT_EQ(ReadAll(jan2), std::string(12, 'x'));

    store_.Save("ES", std::vector<Tick>{{Jan2 + 11, 5001, 1}});
    // The day now needs 24 bytes against the 12 on disk, so it is written again whole. Both its
    // trades are counted, not just the new one, and 3 January is the day kept.
    EXPECT_EQ(Export(), (TickExporter::Result{1, 2, 1}));
    EXPECT_EQ(ReadAll(jan2).size(), 24u);
}

TEST_F(TickExporterTest, CancellationAndFileFailuresReachTheCaller) {
    store_.Save("ES", std::vector<Tick>{{Jan2 + 10, 5000, 1}});
    std::stop_source stop;
    // Stopped before the export begins, so it has to throw without leaving a tape behind.
    stop.request_stop();
    EXPECT_THROW(TickExporter::Export(store_, tapes_, [](const std::string&) {}, stop.get_token()),
                 vc::core::common::OperationCanceledError);
    EXPECT_FALSE(fs::exists(tapes_ / "ES_20250102.bin"));

    // A regular file stands where the tape folder should be, so no tape can be created under it.
    WriteAll(folder_ / "fichero", "x");
    EXPECT_THROW(TickExporter::Export(store_, folder_ / "fichero", [](const std::string&) {}), vc::core::common::Error);
}

TEST(TickExporterResultTest, TextFormIsTheRecordForm) {
    EXPECT_EQ((TickExporter::Result{2, 10, 1}).ToString(), "Result { Days = 2, Trades = 10, KeptExisting = 1 }");
}

}  // namespace tick_exporter_test
