// Records the fixed tick series into a tick store until it is killed: queues 250 ticks every
// 20 ms through a tick recorder and prints "stored N" (flushed) each time the count of stored
// ticks it reads back has changed. Arguments: the database path and the symbol. Ends by itself
// after two minutes.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>

#include "Storage/SqliteDatabase.h"
#include "Storage/SqliteStatement.h"
#include "Storage/TickRecorder.h"
#include "Storage/TickStore.h"
#include "Support/TickSeries.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "uso: vc_tick_recorder_child <base de datos> <símbolo>\n");
        return 2;
    }
    using namespace vc::storage;
    auto store = std::make_shared<TickStore>(argv[1]);
    TickRecorder recorder(store, argv[2]);
    recorder.StartWriting();
    SqliteDatabase db(argv[1], SqliteDatabase::Mode::ReadOnly, std::chrono::milliseconds(15000));
    SqliteStatement count(db, "SELECT COUNT(*) FROM ticks");
    std::int64_t next = 0;
    std::int64_t printed = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < 250; ++i) recorder.Enqueue(vc::test::SeriesTick(next++));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        count.Step();
        const std::int64_t stored = count.Int64(0);
        count.Reset();
        if (stored != printed) {
            printed = stored;
            std::printf("stored %lld\n", static_cast<long long>(stored));
            std::fflush(stdout);
        }
    }
    return 0;
}
