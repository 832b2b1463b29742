#pragma once
// Turns the recorded ticks of the tick store into per-day tick tapes in a folder: for every known
// instrument, one UTC day at a time, a tape for each day with ticks, leaving alone a tape that
// already holds at least as many records as the day has ticks. Synchronous; run it on a worker.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <stop_token>
#include <string>

namespace vc::storage {

class TickStore;

class TickExporter {
public:
    struct Result {
        std::int32_t Days = 0;          // tapes written
        std::int64_t Trades = 0;        // records written, over those days
        std::int32_t KeptExisting = 0;  // days whose tape was left as it was

        bool operator==(const Result&) const = default;
        // "Result { Days = 2, Trades = 10, KeptExisting = 1 }"
        std::string ToString() const;
        friend std::ostream& operator<<(std::ostream& out, const Result& r) { return out << r.ToString(); }
    };

    // Receives "Exportando MES 02/01/2025…" before each day.
    using ProgressSink = std::function<void(const std::string& text)>;

    // Store, tape and file failures propagate (tapes written before stay); an
    // OperationCanceledError once the token is signalled, checked before each day.
    static Result Export(const TickStore& store, const std::filesystem::path& folder, const ProgressSink& progress,
                         std::stop_token cancellation = {});
};

}  // namespace vc::storage
