// Records trades through one chart binding's recording claim while a second binding of the same
// symbol loads its recorded candles, a load that never ends, until it is killed: prints "loading"
// once the second load has begun, then queues 250 trades of the fixed series every 20 ms through
// the first claim and prints "stored N" each time the count of stored ticks it reads back has
// changed ("loaded" should the second load ever end). Argument: the database path. Ends by itself
// after ten seconds.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#include "App/Feeds/RecordedHistory.h"
#include "App/Feeds/RecordingClaim.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Storage/SqliteDatabase.h"
#include "Storage/SqliteStatement.h"
#include "Storage/TickStore.h"
#include "Support/TickSeries.h"

namespace {

// The second binding's chart: nothing to show here.
class NoChart final : public vc::core::chart::IChartInput {
public:
    void PostTick(const vc::core::market::Tick&) override {}
    void PostTicks(vc::core::history::TickBatch) override {}
    void PostQuote(double, double) override {}
    void PostHistory(std::vector<vc::core::market::FootprintCandle>) override {}
    void PostRecordedCandles(std::vector<vc::core::market::FootprintCandle>) override {}
    void PostMissingCandles(std::vector<vc::core::market::FootprintCandle>) override {}
    void Reset(const vc::core::market::Instrument&, const vc::core::market::Timeframe&) override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "uso: vc_recording_during_load_child <base de datos>\n");
        return 2;
    }
    using namespace vc::app::feeds;
    auto store = std::make_shared<vc::storage::TickStore>(argv[1]);
    NoChart chart;
    auto recording = RecordingClaim::Make(store, "ES");
    auto loading = RecordingClaim::Make(store, "ES");
    std::promise<void> never;
    auto stuck = never.get_future().share();
    auto history = RecordedHistory::Create(
        store, vc::core::market::Instruments::Get("ES"), vc::core::market::Timeframes::M5, 1, loading, chart, {},
        RecordedHistory::HistoryWait,
        [stuck](vc::storage::TickStore&, const vc::core::market::Instrument&, const vc::core::market::Timeframe&,
                double, double) {
            stuck.wait();
            return std::vector<vc::core::market::FootprintCandle>();
        });
    history->Begin();
    std::printf("loading\n");
    std::fflush(stdout);

    vc::storage::SqliteDatabase db(argv[1], vc::storage::SqliteDatabase::Mode::ReadOnly, std::chrono::milliseconds(15000));
    vc::storage::SqliteStatement count(db, "SELECT COUNT(*) FROM ticks");
    std::int64_t next = 0;
    std::int64_t printed = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < 250; ++i) recording->Enqueue(vc::test::SeriesTick(next++));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        count.Step();
        const std::int64_t stored = count.Int64(0);
        count.Reset();
        if (stored != printed) {
            printed = stored;
            std::printf("stored %lld\n", static_cast<long long>(stored));
        }
        if (history->CandlesLoaded()) std::printf("loaded\n");
        std::fflush(stdout);
    }
    std::_Exit(0);  // the second load never ends
}
