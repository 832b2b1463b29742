#pragma once
// Whether the tick recorders of a chart window's feed drivers can write to the tick store. The
// first failed write of a spell raises Changed with the recorder's symbol and the reason (Spanish),
// the first write after it raises Changed with an empty reason. The state outlives the recorders:
// the recorder of a new binding, or of the other driver, that writes ends the spell of the one
// before. Changed is raised on a recorder's thread under the watch's
// lock (its handlers only pass the text on). The watch must outlive every recorder it made until
// that recorder's Dispose has returned.

#include <memory>
#include <mutex>
#include <string>

#include <boost/signals2/signal.hpp>

#include "Core/Common/CatchingCombiner.h"

namespace vc::storage {
class TickRecorder;
class TickStore;
}  // namespace vc::storage

namespace vc::app::feeds {

class RecordingWatch final {
public:
    using Event =
        boost::signals2::signal<void(const std::string& symbol, const std::string& problem), core::common::CatchingCombiner>;

    // A recorder for the symbol whose failures and writes this watch follows.
    std::shared_ptr<storage::TickRecorder> MakeRecorder(std::shared_ptr<storage::TickStore> store,
                                                        const std::string& symbol);

    Event Changed{core::common::CatchingCombiner("RecordingWatch.Changed")};

private:
    void Failed(const std::string& symbol, const std::exception_ptr& error);
    void Wrote(const std::string& symbol);

    std::mutex mutex_;
    bool failing_ = false;
};

}  // namespace vc::app::feeds
