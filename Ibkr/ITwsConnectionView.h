#pragma once
// What a link of its own needs from the program's main Interactive Brokers connection: its state,
// its settings (whose client id is the base of every link's id) and its change notices, which may
// come from any thread.

#include <functional>

#include <boost/signals2/connection.hpp>

#include "Ibkr/TwsConnectionSettings.h"
#include "Ibkr/TwsConnectionState.h"

namespace vc::ibkr {

class ITwsConnectionView {
public:
    virtual ~ITwsConnectionView() = default;

    virtual TwsConnectionState State() const = 0;
    virtual TwsConnectionSettings Settings() const = 0;
    virtual boost::signals2::connection OnChanged(std::function<void()> handler) = 0;
};

}  // namespace vc::ibkr
