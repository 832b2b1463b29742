#pragma once
// The application's one holder of the saved connection profiles and the copy groups, shared by
// every trading panel. GroupsChanged is raised by the copy-group editor after it saved or deleted
// a group, on any thread.

#include <boost/signals2/signal.hpp>

namespace vc::core::connections {
class ConnectionStore;
}
namespace vc::core::copy {
class CopyGroupStore;
}

namespace vc::core::panel {

struct TradingDestinations {
    connections::ConnectionStore* Connections = nullptr;
    copy::CopyGroupStore* Groups = nullptr;
    boost::signals2::signal<void()> GroupsChanged;
};

}  // namespace vc::core::panel
