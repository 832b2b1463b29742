#pragma once
// A TWS link of its own that follows the options and futures options the account holds, with the
// model greeks the gateway computes for them. It asks for the positions, keeps those of type "OPT"
// or "FOP", asks once per contract for its details, subscribes its market data (delayed-frozen
// when nothing live is subscribed) and keeps the newest greeks. The feed never reconnects: after
// its link drops, its owner builds a new one. Callbacks run on the feed's reader thread; Changed
// and MessageReceived are raised there, StateChanged on whichever thread changes the state. The
// feed may be destroyed from any thread, its own reader's included: late callbacks then do nothing.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "Core/Common/CatchingCombiner.h"
#include "Core/Options/OptionPosition.h"
#include "Ibkr/TwsConnectionSettings.h"
#include "Ibkr/TwsConnectionState.h"
#include "Ibkr/TwsMessage.h"

namespace vc::ibkr {

class TwsOptionsFeed {
public:
    template <class Signature>
    using Event = boost::signals2::signal<Signature, core::common::CatchingCombiner>;

    // Ids of the feed's requests start here (the first is one above).
    static constexpr std::int32_t FirstRequestIdBase = 710000000;
    static constexpr std::string_view ReaderThreadName = "TWS options reader";
    // Market data type asked for once connected: delayed-frozen.
    static constexpr std::int32_t MarketDataType = 4;

    struct Events {
        Event<void(TwsConnectionState)> StateChanged{core::common::CatchingCombiner("TwsOptionsFeed.StateChanged")};
        Event<void(const TwsMessage&)> MessageReceived{
            core::common::CatchingCombiner("TwsOptionsFeed.MessageReceived")};
        Event<void()> Changed{core::common::CatchingCombiner("TwsOptionsFeed.Changed")};
    };

    explicit TwsOptionsFeed(TwsConnectionSettings settings);
    // Disposes: disconnects and waits for the reader (unless the reader itself destroys the feed).
    ~TwsOptionsFeed();
    TwsOptionsFeed(const TwsOptionsFeed&) = delete;
    TwsOptionsFeed& operator=(const TwsOptionsFeed&) = delete;

    const TwsConnectionSettings& Settings() const noexcept;
    TwsConnectionState State() const;

    // Opens the link and starts its reader; blocks while the socket opens. Nothing unless the feed
    // is disconnected. The state becomes Connected when the gateway announces the next order id.
    void Connect();
    void Disconnect();

    // The held options of the settings' account (every account when it is empty), each with its
    // newest greeks or none, by underlying (ordinal), expiry and strike.
    std::vector<core::options::OptionPosition> Snapshot() const;
    // The gateway has sent the end of the position list.
    bool PositionsLoaded() const;

private:
    class Link;
    std::shared_ptr<Link> link_;  // before the events that refer into it

public:
    Event<void(TwsConnectionState)>& StateChanged;
    Event<void(const TwsMessage&)>& MessageReceived;
    Event<void()>& Changed;
};

}  // namespace vc::ibkr
