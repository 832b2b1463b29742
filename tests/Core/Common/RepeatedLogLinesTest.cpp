// Lines a peer can repeat without end: a few in full, then a count once a minute.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Core/Common/AppLog.h"
#include "Core/Common/RepeatedLogLines.h"
#include "Support/FileText.h"
#include "Support/TempFolder.h"

namespace repeated_log_lines_test {

using namespace std::chrono_literals;
using vc::core::common::AppLog;
using vc::core::common::LogLevel;
using vc::core::common::RepeatedLogLines;
using Clock = RepeatedLogLines::Clock;
using Lines = std::vector<std::string>;

namespace {

constexpr std::string_view Kind = "Gateway: excepcion de la API";

// The texts of lines, "= " before those written in full.
Lines Texts(const std::vector<RepeatedLogLines::Line>& lines) {
    Lines texts;
    for (const auto& l : lines) texts.push_back((l.InFull ? "= " : "") + l.Text);
    return texts;
}

TEST(RepeatedLogLinesTest, AFloodGivesAFewLinesInFullThenOneCountAMinute) {
    RepeatedLogLines repeats;
    const Clock::time_point t0 = Clock::time_point{} + 1h;
    Lines written;
    // One line a second for 150 s.
    for (int s = 0; s < 150; ++s)
        for (const std::string& l :
             Texts(repeats.Register(LogLevel::Warning, Kind, Kind, "mensaje " + std::to_string(s),
                                    t0 + std::chrono::seconds(s))))
            written.push_back(l);
    for (const std::string& l : Texts(repeats.TakeDue(t0 + 150s, true))) written.push_back(l);
    const std::string kind(Kind);
    EXPECT_EQ(written,
              (Lines{"= " + kind, "= " + kind, "= " + kind, "= " + kind, "= " + RepeatedLogLines::LastInFullText(Kind),
                     RepeatedLogLines::SummaryText(Kind, 60, 60, "mensaje 64"),
                     RepeatedLogLines::SummaryText(Kind, 60, 60, "mensaje 124"),
                     RepeatedLogLines::SummaryText(Kind, 25, 25, "mensaje 149")}));
    EXPECT_EQ(written[5], kind + " (se repitió 60 veces más en 60 s sin escribirse; la última: mensaje 64)");
}

TEST(RepeatedLogLinesTest, TheCountComesDueAfterAMinuteAndAQuietKindStartsOver) {
    RepeatedLogLines repeats;
    const Clock::time_point t0 = Clock::time_point{} + 1h;
    for (int i = 0; i < 8; ++i) repeats.Register(LogLevel::Error, Kind, Kind, "x", t0 + std::chrono::milliseconds(i));
    // Other kinds are counted apart.
    EXPECT_EQ(Texts(repeats.Register(LogLevel::Error, "otra", "otra", "", t0 + 10ms)), Lines{"= otra"});
    const Clock::time_point firstLeftOut = t0 + 5ms;
    EXPECT_FALSE(repeats.MaybeDue(firstLeftOut + 59s));
    EXPECT_TRUE(repeats.TakeDue(firstLeftOut + 59s).empty());
    ASSERT_TRUE(repeats.MaybeDue(firstLeftOut + 60s));
    const auto due = repeats.TakeDue(firstLeftOut + 60s);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].Level, LogLevel::Error);
    EXPECT_EQ(due[0].Text, RepeatedLogLines::SummaryText(Kind, 3, 60, "x"));
    EXPECT_FALSE(repeats.MaybeDue(firstLeftOut + 1h));
    // A minute without the line: it is written in full again.
    EXPECT_EQ(Texts(repeats.Register(LogLevel::Error, Kind, Kind, "y", t0 + 61s)), Lines{"= " + std::string(Kind)});
}

TEST(RepeatedLogLinesTest, TheLogWritesDueCountsAndTheRestWhenItCloses) {
    vc::test::TempFolder folder;
    AppLog::Configure(folder.Path());
    for (int i = 0; i < 1000; ++i)
        RepeatedLogLines::Write(LogLevel::Warning, Kind, std::make_exception_ptr(std::runtime_error("malo")));
    AppLog::Shutdown();
    const std::string log = vc::test::ReadAll(*AppLog::CurrentFile());
    std::size_t inFull = 0;
    for (std::size_t at = log.find(Kind); at != std::string::npos; at = log.find(Kind, at + 1)) ++inFull;
    EXPECT_EQ(inFull, 6u) << log;  // five lines in full and the count
    EXPECT_NE(log.find("se repitió 995 veces más en "), std::string::npos) << log;
    EXPECT_NE(log.find("; la última: malo)"), std::string::npos) << log;
    // A new run file counts afresh.
    AppLog::Configure(folder.Path());
    RepeatedLogLines::Write(LogLevel::Warning, Kind);
    AppLog::Shutdown();
    EXPECT_NE(vc::test::ReadAll(*AppLog::CurrentFile()).find(Kind), std::string::npos);
}

// A kind is the text with its error: a flood of one error leaves another of the same text in
// full, whatever its type or message.
TEST(RepeatedLogLinesTest, AFloodOfOneErrorLeavesEveryOtherErrorOfTheTextInFull) {
    vc::test::TempFolder folder;
    AppLog::Configure(folder.Path());
    for (int i = 0; i < 1000; ++i)
        RepeatedLogLines::Write(LogLevel::Warning, Kind, std::make_exception_ptr(std::runtime_error("malo")));
    RepeatedLogLines::Write(LogLevel::Warning, Kind, std::make_exception_ptr(std::runtime_error("otro")));
    RepeatedLogLines::Write(LogLevel::Warning, Kind, std::make_exception_ptr(std::invalid_argument("malo")));
    for (int i = 0; i < 10; ++i)
        RepeatedLogLines::Write(LogLevel::Warning, Kind, std::make_exception_ptr(std::runtime_error("malo")));
    AppLog::Shutdown();
    const std::string log = vc::test::ReadAll(*AppLog::CurrentFile());
    const auto count = [&](std::string_view part) {
        std::size_t n = 0;
        for (std::size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("std::runtime_error: otro"), 1u) << log;
    EXPECT_EQ(count("std::invalid_argument: malo"), 1u) << log;
    EXPECT_EQ(count("std::runtime_error: malo"), 5u) << log;
    EXPECT_EQ(count("se repitió 1005 veces más en "), 1u) << log;
}

// Errors that differ in every line (a peer's value in each message) cannot flood the log either:
// past MaxKinds at once they are counted together under their text.
TEST(RepeatedLogLinesTest, TooManyDifferentErrorsAtOnceAreCountedUnderTheirText) {
    RepeatedLogLines repeats;
    const Clock::time_point t0 = Clock::time_point{} + 1h;
    std::size_t inFull = 0;
    constexpr int Errors = 10000;
    for (int i = 0; i < Errors; ++i)
        for (const auto& line : repeats.Register(LogLevel::Warning, std::string(Kind) + std::to_string(i), Kind,
                                                 "valor " + std::to_string(i), t0 + std::chrono::milliseconds(i)))
            inFull += line.InFull;
    EXPECT_EQ(inFull, RepeatedLogLines::MaxKinds + RepeatedLogLines::FullLines);
    const auto due = repeats.TakeDue(t0 + 20s, true);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].Text, RepeatedLogLines::SummaryText(Kind, Errors - RepeatedLogLines::MaxKinds - RepeatedLogLines::FullLines,
                                                         20 - 0.069, "valor 9999"));
    // A minute later the quiet kinds give way to new errors, written in full again.
    EXPECT_EQ(Texts(repeats.Register(LogLevel::Warning, "nueva", Kind, "", t0 + 2min)), Lines{"= " + std::string(Kind)});
}

}  // namespace

}  // namespace repeated_log_lines_test
