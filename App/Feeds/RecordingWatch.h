#pragma once
// Whether the recorded ticks of a chart window's feed drivers can be written to the tick store.
// The first failed write of a spell raises Changed with the recorder's symbol and the reason
// (Spanish), the first write after it raises Changed with an empty reason. The state outlives the
// recording claims: the recorder of a new binding, or of the other driver, that writes ends the
// spell of the one before. Changed is raised on a recorder's thread under the watch's lock (its
// handlers only pass the text on). The watch must outlive every claim it made until that claim's
// Dispose has returned.

#include <memory>
#include <mutex>
#include <string>

#include <boost/signals2/signal.hpp>

#include "Core/Common/CatchingCombiner.h"

namespace vc::core::market {
class FeedClock;
}

namespace vc::storage {
class TickStore;
}

namespace vc::app::feeds {

class RecordingClaim;

class RecordingWatch final {
public:
    using Event =
        boost::signals2::signal<void(const std::string& symbol, const std::string& problem), core::common::CatchingCombiner>;

    // A binding's claim on the recording of the symbol (RecordingClaim), whose recorder's failures
    // and writes this watch follows; its trades are held against `feed` (the binding's feed).
    std::shared_ptr<RecordingClaim> Claim(std::shared_ptr<storage::TickStore> store, const std::string& symbol,
                                          std::shared_ptr<core::market::FeedClock> feed = nullptr);

    Event Changed{core::common::CatchingCombiner("RecordingWatch.Changed")};

private:
    void Failed(const std::string& symbol, const std::exception_ptr& error);
    void Wrote(const std::string& symbol);

    std::mutex mutex_;
    bool failing_ = false;
};

}  // namespace vc::app::feeds
