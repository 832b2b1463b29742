/*
 * Checks how acceptances of the terms and of the order risk are recorded, read back and judged by
 * version, with a fixed clock and a temporary folder. An acceptance counts in memory as soon as it
 * is made, while the file is written separately and its outcome goes to an optional callback.
 * Tests that look at or replace the file after accepting therefore have to let that write end
 * first. The cases cover a first acceptance, an outdated version, unreadable content, a failing
 * write and a record kept without a file.
 */
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "Core/Common/AtomicFile.h"
#include "Core/Common/Errors.h"
#include "Core/Common/UtcTimeText.h"
#include "Core/Legal/LegalAcceptance.h"
#include "Support/FileText.h"
#include "Support/Golden.h"
#include "Support/Saved.h"
#include "Support/TempFolder.h"

using namespace vc::core::legal;
using vc::core::common::AtomicFile;
using vc::core::common::UtcTimeText;
using vc::test::ReadAll;
using vc::test::TempFolder;
using vc::test::WriteAll;
namespace fs = std::filesystem;
namespace c = std::chrono;

namespace {

// 2026-11-02 09:05:07.8 UTC
c::system_clock::time_point Moment() {
    // The extra 800 ms show that stored times are cut to whole seconds: 09:05:07.8 is read back as
    // 09:05:07.
    return c::sys_days{c::year{2026} / 11 / 2} + c::hours{9} + c::minutes{5} + c::seconds{7} + c::milliseconds{800};
}

// Members are built in declaration order, so dir_ must precede path_, and path_ must precede
// legal_. Destruction runs in reverse, so legal_ goes before its folder.
class LegalAcceptanceTest : public ::testing::Test {
protected:
    TempFolder dir_;
    fs::path path_ = dir_ / "legal_acceptance.json";
    LegalAcceptance legal_{path_, [] { return Moment(); }};
};

TEST_F(LegalAcceptanceTest, AcceptingTheTermsWritesTheGoldenFile) {
    EXPECT_FALSE(legal_.TermsAccepted());
    EXPECT_FALSE(legal_.OrderRiskAccepted());
    legal_.AcceptTerms();
    EXPECT_TRUE(legal_.TermsAccepted());
    EXPECT_FALSE(legal_.OrderRiskAccepted());
    EXPECT_EQ(vc::test::ReadSaved(path_), vc::test::Golden(__FILE__, "legal_acceptance.json"));
    EXPECT_FALSE(fs::exists(dir_ / "legal_acceptance.tmp"));
    EXPECT_FALSE(fs::exists(AtomicFile::OriginalCopyPathFor(path_)));
    const auto r = legal_.Read();
    EXPECT_EQ(r.TermsAcceptedAtUtc, c::floor<c::seconds>(Moment()));
    EXPECT_FALSE(r.OrderRiskVersion.has_value());
}

TEST_F(LegalAcceptanceTest, AnOlderVersionIsAskedAgainAndAcceptingKeepsTheOtherFields) {
    // Only the terms version is outdated here, so one acceptance must be asked again while the
    // other still stands.
    WriteAll(path_, R"({"terms_version": "2020-01-01", "terms_accepted_at_utc": "2020-01-01T10:00:00Z",
                        "order_risk_version": "2026-10-30", "order_risk_accepted_at_utc": "2026-10-31T08:00:00Z"})");
    EXPECT_FALSE(legal_.TermsAccepted());
    EXPECT_TRUE(legal_.OrderRiskAccepted());
    legal_.AcceptTerms();
    const auto r = legal_.Read();
    EXPECT_EQ(r.TermsVersion, "2026-10-30");
    EXPECT_EQ(r.TermsAcceptedAtUtc, c::floor<c::seconds>(Moment()));
    EXPECT_EQ(r.OrderRiskAcceptedAtUtc, UtcTimeText::Parse("2026-10-31T08:00:00Z"));
    legal_.AcceptOrderRisk();
    // The reverse direction: accepting the order risk must leave the terms just accepted in place.
    EXPECT_EQ(legal_.Read().TermsVersion, "2026-10-30");
}

TEST_F(LegalAcceptanceTest, DamagedOrMistypedFilesCountAsNoAcceptance) {
    // A number, broken JSON, an array and a null each have to read as an empty Record, without an
    // exception.
    for (const char* text : {R"({"terms_version": 20261030})", "not json", "[]", R"({"terms_version": null})"}) {
        WriteAll(path_, text);
        EXPECT_FALSE(legal_.TermsAccepted()) << text;
        EXPECT_EQ(legal_.Read(), LegalAcceptance::Record{}) << text;
    }
    WriteAll(path_, "not json");
    legal_.AcceptTerms();
    EXPECT_TRUE(legal_.TermsAccepted());
    // The write begun by AcceptTerms has to end first, or it could land on top of the text written
    // next.
    vc::test::AllSaved();
    // The version alone decides acceptance, so an unreadable time loses only the time.
    WriteAll(path_, R"({"terms_version": "2026-10-30", "terms_accepted_at_utc": "ayer"})");
    EXPECT_TRUE(legal_.TermsAccepted());
    EXPECT_FALSE(legal_.Read().TermsAcceptedAtUtc.has_value());
}

// The record is in use at once; the end of its write is told with the reason it failed.
TEST_F(LegalAcceptanceTest, WriteErrorsAreToldWhenTheWriteEnds) {
    // A folder occupying the temporary file's name makes the write fail.
    fs::create_directory(dir_ / "legal_acceptance.tmp");
    std::promise<std::string> ended;
    legal_.AcceptTerms([&](const std::string& error) { ended.set_value(error); });
    EXPECT_TRUE(legal_.TermsAccepted());
    std::future<std::string> told = ended.get_future();
    // The time limit turns a callback that never comes into a failure instead of a hang.
    ASSERT_EQ(told.wait_for(c::seconds(30)), std::future_status::ready);
    EXPECT_NE(told.get().find("legal_acceptance.tmp"), std::string::npos);
    EXPECT_FALSE(fs::exists(path_));

    bool inMemory = false;
    // With no file to write, the callback runs before AcceptOrderRisk returns, so the flag can be
    // checked without waiting.
    LegalAcceptance::InMemory().AcceptOrderRisk([&](const std::string& error) { inMemory = error.empty(); });
    EXPECT_TRUE(inMemory);
}

TEST_F(LegalAcceptanceTest, AnInMemoryRecordKeepsAcceptancesWithoutAnyFile) {
    LegalAcceptance memory = LegalAcceptance::InMemory([] { return Moment(); });
    EXPECT_FALSE(memory.TermsAccepted());
    memory.AcceptOrderRisk();
    EXPECT_TRUE(memory.OrderRiskAccepted());
    EXPECT_FALSE(memory.TermsAccepted());
    EXPECT_EQ(memory.Read().OrderRiskAcceptedAtUtc, c::floor<c::seconds>(Moment()));
    EXPECT_TRUE(fs::is_empty(dir_.Path()));
    EXPECT_FALSE(fs::exists(LegalAcceptance::FileName));  // nothing relative to the working folder
}

}  // namespace
