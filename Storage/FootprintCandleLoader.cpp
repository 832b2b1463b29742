#include "Storage/FootprintCandleLoader.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>

#include "Core/Common/AppLog.h"
#include "Storage/FootprintCandleCache.h"
#include "Storage/StorageFailure.h"
#include "Storage/TickStore.h"

namespace vc::storage {

using core::common::AppLog;
using core::market::FootprintCandle;

namespace {

// Writes the closed candles handed to it into the cache on a thread of its own while the build
// goes on, whatever has come in since the last write in one transaction. A storage failure is
// logged and ends the writing; any other error is raised by Finish.
class CandleCacheWriter {
public:
    CandleCacheWriter(FootprintCandleCache& cache, std::string symbol, const core::market::Timeframe& timeframe,
                      double tickSize, double to)
        : cache_(cache), symbol_(std::move(symbol)), timeframe_(timeframe), tickSize_(tickSize), to_(to),
          thread_([this] { Run(); }) {}

    ~CandleCacheWriter() {
        try {
            Finish();
        } catch (...) {
        }
    }

    CandleCacheWriter(const CandleCacheWriter&) = delete;
    CandleCacheWriter& operator=(const CandleCacheWriter&) = delete;

    // Queues the closed ones among the candles.
    void Add(std::span<const FootprintCandle> candles) {
        std::vector<FootprintCandle> closed;
        for (const FootprintCandle& candle : candles)
            if (FootprintCandleCache::IsClosed(candle, timeframe_, to_)) closed.push_back(candle);
        if (closed.empty()) return;
        {
            std::lock_guard lock(mutex_);
            if (stopped_) return;
            if (queued_.empty())
                queued_ = std::move(closed);
            else
                queued_.insert(queued_.end(), std::make_move_iterator(closed.begin()),
                               std::make_move_iterator(closed.end()));
        }
        changed_.notify_one();
    }

    // Waits until everything queued is written.
    void Finish() {
        {
            std::lock_guard lock(mutex_);
            finishing_ = true;
        }
        changed_.notify_one();
        if (thread_.joinable()) thread_.join();
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return finishing_ || !queued_.empty(); });
            if (queued_.empty()) return;
            std::vector<FootprintCandle> batch = std::move(queued_);
            queued_.clear();
            lock.unlock();
            std::exception_ptr failure;
            try {
                cache_.Store(symbol_, timeframe_, batch, tickSize_);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            if (failure) {
                stopped_ = true;
                queued_.clear();
                if (IsStorageFailure(failure))
                    AppLog::Warning("No se pudo guardar la caché de velas footprint de " + symbol_, failure);
                else
                    error_ = failure;
                return;
            }
        }
    }

    FootprintCandleCache& cache_;
    const std::string symbol_;
    const core::market::Timeframe& timeframe_;
    const double tickSize_;
    const double to_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<FootprintCandle> queued_;
    bool finishing_ = false;
    bool stopped_ = false;
    std::exception_ptr error_;
    std::thread thread_;
};

}  // namespace

std::vector<FootprintCandle> FootprintCandleLoader::Load(TickStore& store, const core::market::Instrument& instrument,
                                                         const core::market::Timeframe& timeframe, double from,
                                                         double to) {
    const std::string& symbol = instrument.Symbol;
    const double tickSize = instrument.TickSize;
    FootprintCandleCache* cache = store.FootprintCache();

    // The cached candles from the one holding `from` on; the last of them is rebuilt with the newer
    // ones, as it may have been cut short. When it is the candle holding `from` it is rebuilt whole,
    // so that no open time comes twice.
    double start = from;
    std::vector<FootprintCandle> cached;
    if (cache) {
        const double firstOpen = timeframe.OpenTime(from);
        try {
            cached = cache->Load(symbol, timeframe, tickSize, firstOpen);
        } catch (...) {
            if (!IsStorageFailure(std::current_exception())) throw;
            AppLog::Warning("No se pudo leer la caché de velas footprint de " + symbol, std::current_exception());
            cached.clear();
        }
        if (!cached.empty()) {
            start = cached.back().OpenTime();
            const auto kept = std::find_if(cached.begin(), cached.end(),
                                           [&](const FootprintCandle& c) { return !(c.OpenTime() < start); });
            cached.erase(kept, cached.end());
        }
    }

    // The closed candles go into the cache as they settle, while the ticks are still being read.
    std::optional<CandleCacheWriter> writer;
    if (cache) writer.emplace(*cache, symbol, timeframe, tickSize, to);
    std::size_t handedOver = 0;
    TickStore::SettledSink settled;
    if (writer) {
        settled = [&](std::span<const FootprintCandle> candles) {
            writer->Add(candles);
            handedOver += candles.size();
        };
    }
    std::vector<FootprintCandle> built = store.BuildCandles(symbol, start, to, timeframe, tickSize, nullptr, settled);
    if (writer) {
        writer->Add(std::span<const FootprintCandle>(built).subspan(handedOver));
        writer->Finish();
    }

    if (cached.empty()) return built;
    cached.insert(cached.end(), std::make_move_iterator(built.begin()), std::make_move_iterator(built.end()));
    return cached;
}

}  // namespace vc::storage
