// Trade journal: loading a full "trades.json", recording fills into a full journal (the cost on
// the caller's thread; the file is written by the journal's writer thread), and every figure of
// one diary refresh over a full journal.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "Core/Common/AtomicFile.h"
#include "Core/Common/TimeZones.h"
#include "Core/Journal/JournalStatistics.h"
#include "Core/Journal/TradeJournal.h"

using namespace vc::core;
using journal::TradeJournal;

namespace {

constexpr int Trades = 20000;
constexpr double Start = 1'640'995'200;  // 2022-01-01 00:00 UTC

// A journal file of 20,000 trades over about two years (three symbols, two accounts, a trade every
// hour or so), 5,000 execution ids and two open positions.
const std::filesystem::path& FullFile() {
    static const std::filesystem::path path = [] {
        const auto file = std::filesystem::temp_directory_path() / "vc-journal-bench" / "trades.json";
        TradeJournal::TradeList trades;
        const char* symbols[] = {"MES", "MNQ", "MGC"};
        for (int i = 0; i < Trades; ++i) {
            const double exit = Start + i * 3300.0 + (i % 7) * 60;
            brokers::ClosedTrade t{symbols[i % 3] + 1,  // the chart of the micro: "ES" for "MES"
                                   symbols[i % 3],
                                   i % 2 == 0,
                                   1 + i % 3,
                                   exit - 60 - (i % 50) * 30,
                                   5000 + (i % 400) * 0.25,
                                   exit,
                                   5000 + ((i * 7) % 400) * 0.25,
                                   0.25,
                                   5,
                                   i % 5 == 0,
                                   i % 5 == 0 ? "DU1234567" : ""};
            trades.push_back(std::move(t));
        }
        journal::ChunkedList<std::string> executions;
        for (int i = 0; i < 5000; ++i) executions.push_back("0000e0d5.6575a1b2.01.01." + std::to_string(i));
        const std::vector<std::pair<TradeJournal::PositionKey, TradeJournal::OpenPosition>> positions = {
            {{true, "ES", "DU1234567"}, {2, 5012.25, Start}}, {{false, "NQ", ""}, {-1, 18000, Start}}};
        common::AtomicFile::WriteText(file, TradeJournal::Write(trades, executions, positions));
        return file;
    }();
    return path;
}

void BM_JournalLoad(benchmark::State& state) {
    const auto& file = FullFile();
    for (auto _ : state) {
        TradeJournal journal(file);
        if (journal.Trades().size() != Trades) state.SkipWithError("the file did not load");
        benchmark::DoNotOptimize(journal.Trades().size());
    }
    state.SetItemsProcessed(state.iterations() * Trades);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(file)));
}
BENCHMARK(BM_JournalLoad)->Unit(benchmark::kMillisecond);

// Every fill closes one trade and reverses the position (the largest change), with a real
// execution id, on a journal already holding 20,000 trades: the list drops its oldest each time.
void BM_JournalRecordFill(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / "vc-journal-bench-fill";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(FullFile(), folder / "trades.json", std::filesystem::copy_options::overwrite_existing);
    std::optional<TradeJournal> journal(std::in_place, folder / "trades.json");
    journal->RecordFill("ES", "MES", 0.25, 5, true, true, 1, 5000, Start, "", "bench");
    std::int64_t n = 0;
    for (auto _ : state) {
        const bool buy = n % 2 == 1;
        const auto closed = journal->RecordFill("ES", "MES", 0.25, 5, true, buy, 2, 5000 + (n % 8) * 0.25,
                                                Start + 10 + n, "bench-" + std::to_string(n), "bench");
        benchmark::DoNotOptimize(closed.data());
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
    journal.reset();  // writes the last state
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_JournalRecordFill);

// One diary refresh: the period and all-time lists, then the summary, daily results,
// equity curve, the three bucket tables and the calendar month, in New York time.
void BM_JournalStatistics(benchmark::State& state) {
    const TradeJournal journal(FullFile());
    const common::TimeZone zone = *common::TimeZone::Find("America/New_York");
    using namespace std::chrono;
    // A period holding every trade: the heaviest refresh.
    const journal::JournalFilter period{year{2022} / month{1} / day{1}, year{2025} / month{12} / day{31}, nullptr,
                                        nullptr};
    const journal::JournalFilter all{};
    for (auto _ : state) {
        const auto inPeriod = journal::JournalStatistics::Filter(journal.Trades(), period, zone);
        const auto allTime = journal::JournalStatistics::Filter(journal.Trades(), all, zone);
        const auto summary = journal::JournalStatistics::Summarize(inPeriod, zone);
        const auto daily = journal::JournalStatistics::DailyResults(inPeriod, zone);
        const auto curve = journal::JournalStatistics::EquityCurve(inPeriod);
        const auto symbols = journal::JournalStatistics::BySymbol(inPeriod);
        const auto hours = journal::JournalStatistics::ByEntryHour(inPeriod, zone);
        const auto weekdays = journal::JournalStatistics::ByWeekday(inPeriod, zone);
        const auto calendarDays = journal::JournalStatistics::DailyResults(allTime, zone);
        const auto weeks = journal::JournalStatistics::CalendarMonth(calendarDays, 2023, 6);
        benchmark::DoNotOptimize(summary.NetPnl);
        benchmark::DoNotOptimize(daily.data());
        benchmark::DoNotOptimize(curve.data());
        benchmark::DoNotOptimize(symbols.data());
        benchmark::DoNotOptimize(hours.data());
        benchmark::DoNotOptimize(weekdays.data());
        benchmark::DoNotOptimize(weeks.data());
    }
    state.SetItemsProcessed(state.iterations() * Trades);
}
BENCHMARK(BM_JournalStatistics)->Unit(benchmark::kMillisecond);

}  // namespace
