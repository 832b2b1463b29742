/*
 * Exercises the CSV log that sets the program's own gamma levels beside Dorade's. Compare first
 * pairs the two sets into labelled rows; Record then appends the complete pairs under a snapshot
 * time, ReadAll parses them back into samples, and Summarize reduces samples to agreement figures
 * per label. The file tests work in their own temporary folder and pass the time of the call
 * explicitly, so the expected text is exact. The log object also holds state in memory: snapshots
 * already seen in the run and lines still waiting to be written.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Core/Gamma/GammaComparisonLog.h"
#include "Core/Gamma/GammaComparisons.h"
#include "Support/GammaDocuments.h"
#include "Support/FileText.h"
#include "Support/TempFolder.h"

namespace vc::test::gamma {
namespace {

using core::gamma::DoradeExpiry;
using core::gamma::GammaComparisonLog;
using core::gamma::GammaComparisons;
using core::gamma::GammaComparisonSample;
using core::gamma::GammaLevelComparison;
using core::gamma::GammaLevels;
using core::gamma::UnderlyingIndex;

// With the default time this is a snapshot taken at 15:30 UTC; passing std::nullopt makes one
// without a time, so Record has to use the time of its call. The "Ab1" entry of Secondary is what
// Compare pairs with the own AbsoluteGamma.
DoradeExpiry ComparedExpiry(std::optional<c::sys_seconds> at = UtcAt(2025, 3, 14, 15, 30)) {
    DoradeExpiry e;
    e.Expiry = Date(2025, 3, 14);
    e.CallWall = 5700;
    e.ZeroGamma = 5605.5;
    e.PutWall = 5500;
    e.SnapshotAt = at;
    e.Secondary = std::make_shared<const DoradeExpiry::LevelMap>(DoradeExpiry::LevelMap{{"Ab1", 5600}});
    return e;
}

// PutWall has three decimals on purpose: the CSV test expects it rounded, 4987.333 written as
// 4987.33.
GammaLevels OwnLevels() {
    GammaLevels own;
    own.CallWall = 5012.5;
    own.ZeroGamma = 5600;
    own.PutWall = 4987.333;
    own.AbsoluteGamma = 5000;
    return own;
}

TEST(GammaComparisonLogTest, CompareGivesTheFourLevelsInOrder) {
    DoradeExpiry e = ComparedExpiry();
    const auto all = GammaComparisons::Compare(OwnLevels(), e);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], (GammaLevelComparison{"Muro de calls (C1)", 5012.5, 5700}));
    // The difference is Dorade's value minus the own one, 5605.5 - 5600 = 5.5, so it is positive
    // when Dorade's level is higher.
    EXPECT_EQ(all[1].Difference(), 5.5);
    EXPECT_EQ(all[3], (GammaLevelComparison{"Abs Gamma (Ab1)", 5000, 5600}));
    // Without the secondary map the fourth row is still returned, with its Dorade side empty, so
    // callers can rely on the positions of the rows.
    e.Secondary.reset();
    EXPECT_FALSE(GammaComparisons::Compare(OwnLevels(), e)[3].Dorade);
}

TEST(GammaComparisonLogTest, RecordsEachSnapshotOnceAcrossRuns) {
    TempFolder folder;
    // Nothing here creates "sub", so the log itself has to make the parent folder before its first
    // write.
    const auto path = folder / "sub" / "gamma-comparison.csv";
    const auto e = ComparedExpiry();
    const auto comparison = GammaComparisons::Compare(OwnLevels(), e);
    {
        GammaComparisonLog log(path);
        log.Record(UnderlyingIndex::Sp500(), e, comparison, UtcAt(2025, 3, 14, 16));
        log.Record(UnderlyingIndex::Sp500(), e, comparison, UtcAt(2025, 3, 14, 16));
    }
    // A new object has no memory of the earlier run, so it can only recognise the snapshot from
    // what the file already holds. The later call time, 17:00, must not make it look new.
    GammaComparisonLog again(path);
    again.Record(UnderlyingIndex::Sp500(), e, comparison, UtcAt(2025, 3, 14, 17));
    // The first column is Dorade's 15:30, not the 16:00 of the call, and the header appears once
    // although two objects used the file.
    EXPECT_EQ(ReadAll(path),
              "snapshot_utc,symbol,expiry,level,own,tanuki,tolerance\n"
              "2025-03-14T15:30:00,SPX,2025-03-14,Muro de calls (C1),5012.5,5700,5\n"
              "2025-03-14T15:30:00,SPX,2025-03-14,Pivote (HVL),5600,5605.5,5\n"
              "2025-03-14T15:30:00,SPX,2025-03-14,Muro de puts (P1),4987.33,5500,5\n"
              "2025-03-14T15:30:00,SPX,2025-03-14,Abs Gamma (Ab1),5000,5600,5\n");
    const auto samples = again.ReadAll();
    ASSERT_EQ(samples.size(), 4u);
    EXPECT_EQ(samples[1].Difference(), 5.5);
    EXPECT_EQ(samples[1].Tolerance, 5);
    EXPECT_EQ(samples[1].SnapshotAt, UtcAt(2025, 3, 14, 15, 30));

    // Without DORADE's time every call of another second is a new snapshot; Nasdaq's tolerance 25.
    const auto untimed = ComparedExpiry(std::nullopt);
    // A row without Dorade's value writes nothing but still uses up the snapshot 18:00:00. The
    // complete row in the next call has the same second and is dropped; the one at 18:00:01 is
    // written, giving 4 + 1 = 5 samples.
    again.Record(UnderlyingIndex::Nasdaq100(), untimed, {{"Pivote (HVL)", 18000, std::nullopt}}, UtcAt(2025, 3, 14, 18));
    again.Record(UnderlyingIndex::Nasdaq100(), untimed, {{"Pivote (HVL)", 18000, 18010}}, UtcAt(2025, 3, 14, 18));
    again.Record(UnderlyingIndex::Nasdaq100(), untimed, {{"Pivote (HVL)", 18000, 18010}}, UtcAt(2025, 3, 14, 18, 0, 1));
    const auto later = again.ReadAll();
    ASSERT_EQ(later.size(), 5u);  // the first had no pair, and its snapshot is not logged later in the run
    EXPECT_EQ(later.back().Symbol, "NDX");
    EXPECT_EQ(later.back().Tolerance, 25);
    EXPECT_EQ(later.back().SnapshotAt, UtcAt(2025, 3, 14, 18, 0, 1));
}

TEST(GammaComparisonLogTest, LinesThatFailedToWriteAreWrittenNextTime) {
    TempFolder folder;
    const auto path = folder / "gamma-comparison.csv";
    GammaComparisonLog log(path);
    std::filesystem::create_directory(path);  // a folder in the way: nothing can be written
    log.Record(UnderlyingIndex::Sp500(), ComparedExpiry(), GammaComparisons::Compare(OwnLevels(), ComparedExpiry()),
               UtcAt(2025, 3, 14, 16));
    // remove deletes the folder only because it is empty, which also shows that the failed write
    // left nothing inside.
    std::filesystem::remove(path);
    // The time 15:35 makes this a snapshot of its own. Its single line goes after the four kept
    // from the failed write, so the file ends with five, oldest first.
    log.Record(UnderlyingIndex::Sp500(), ComparedExpiry(UtcAt(2025, 3, 14, 15, 35)),
               {{"Pivote (HVL)", 5600, 5601}}, UtcAt(2025, 3, 14, 16));
    const auto samples = log.ReadAll();
    ASSERT_EQ(samples.size(), 5u);
    EXPECT_EQ(samples.front().Label, "Muro de calls (C1)");
    EXPECT_EQ(samples.back().SnapshotAt, UtcAt(2025, 3, 14, 15, 35));
}

TEST(GammaComparisonLogTest, MalformedLinesAreSkipped) {
    TempFolder folder;
    const auto path = folder / "gamma-comparison.csv";
    // The first line is skipped whatever it says. Of the rest, three are valid: the plain one, the
    // one with a missing own value, a UTC offset, padding and a carriage return, and the one with
    // exponents and a plus sign. An extra field, a date in another format, an unreadable time or a
    // tolerance in words each drop just their own line. The temporary stream closes at the end of
    // the statement, so the text is on disk before it is read.
    std::ofstream(path) << "cabecera cualquiera\n"
                           "2025-03-14T15:30:00,SPX,2025-03-14,Pivote (HVL),5600,5605.5,5\n"
                           "2025-03-14T15:30:00,SPX,2025-03-14,Pivote (HVL),5600,5605.5,5,extra\n"
                           "2025-03-14T15:30:00,SPX,14/03/2025,Pivote (HVL),5600,5605.5,5\n"
                           "ayer,SPX,2025-03-14,Pivote (HVL),5600,5605.5,5\n"
                           "2025-03-14T15:30:00,SPX,2025-03-14,Pivote (HVL),5600,5605.5,cinco\n"
                           "2025-03-14T15:30:00+01:00,SPX,2025-03-14,Muro de puts (P1),,5500, 5 \r\n"
                           "2025-03-14T15:30:00,SPX,2025-03-14,Muro de calls (C1),1e3,+1.5e3,5\n";
    const auto samples = GammaComparisonLog(path).ReadAll();
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0].Difference(), 5.5);
    // A missing own value is legal and reads as an empty optional; it does not invalidate the
    // line.
    EXPECT_FALSE(samples[1].Own);
    // The offset is applied when reading: 15:30 at +01:00 is 14:30 UTC.
    EXPECT_EQ(samples[1].SnapshotAt, UtcAt(2025, 3, 14, 14, 30));
    EXPECT_EQ(samples[2].Difference(), 500);
    EXPECT_TRUE(GammaComparisonLog(folder / "none.csv").ReadAll().empty());
    // Number refuses decimal commas, thousands separators and infinity instead of parsing the
    // leading digits, so "1,5" never turns into 1.
    for (const char* bad : {"", "1,5", "1.000,5", "abc", "inf"}) EXPECT_FALSE(GammaComparisonLog::Number(bad)) << bad;
}

// The tests pass 0 as the own value, so the Dorade argument is itself the signed difference.
GammaComparisonSample SampleOf(const std::string& label, double own, std::optional<double> dorade, double tolerance = 5) {
    return {UtcAt(2025, 3, 14), "SPX", Date(2025, 3, 14), label, own, dorade, tolerance};
}

TEST(GammaComparisonLogTest, SummariesCountAgreementPerLevel) {
    // Signs are dropped before the median, and an even count takes the mean of the middle two: (1
    // + 3) / 2 = 2.
    const auto two = GammaComparisonLog::Summarize({SampleOf("Pivote (HVL)", 0, 1), SampleOf("Pivote (HVL)", 0, -3)});
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].MedianAbsoluteDifference, 2);
    // The sample without Dorade's value is left out of every figure. Differences 1, 2 and 10 give
    // the mean 13 / 3 and the median 2, and two of them lie within the tolerance of 5.
    const auto three = GammaComparisonLog::Summarize({SampleOf("P", 0, 1), SampleOf("P", 0, 2), SampleOf("P", 0, 10),
                                                      SampleOf("P", 0, std::nullopt)});
    EXPECT_EQ(three[0].Samples, 3);
    EXPECT_NEAR(three[0].MeanAbsoluteDifference, 13.0 / 3, 1e-12);
    EXPECT_EQ(three[0].MedianAbsoluteDifference, 2);
    EXPECT_EQ(three[0].MaxAbsoluteDifference, 10);
    EXPECT_EQ(three[0].WithinTolerance, 2);

    // Identical means a difference below 0.01, so 0.009 counts and 0.01 does not. The tolerance
    // check allows a little rounding slack: 5.005 still passes a tolerance of 5, while 5.02 fails.
    const auto edges = GammaComparisonLog::Summarize({SampleOf("E", 0, 0.009), SampleOf("E", 0, 0.01),
                                                      SampleOf("E", 0, 5.005), SampleOf("E", 0, 5.02)});
    EXPECT_EQ(edges[0].Identical, 1);
    EXPECT_EQ(edges[0].WithinTolerance, 3);

    // The result does not follow the input order: a label outside the known set comes first, then
    // the known ones in the order Compare gives them.
    const auto ordered = GammaComparisonLog::Summarize(
        {SampleOf("Abs Gamma (Ab1)", 0, 1), SampleOf("Muro de calls (C1)", 0, 1), SampleOf("X", 0, 1)});
    ASSERT_EQ(ordered.size(), 3u);
    EXPECT_EQ(ordered[0].Label, "X");
    EXPECT_EQ(ordered[1].Label, "Muro de calls (C1)");
    EXPECT_EQ(ordered[2].Label, "Abs Gamma (Ab1)");
}

}  // namespace
}  // namespace vc::test::gamma
