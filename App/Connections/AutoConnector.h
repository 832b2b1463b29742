#pragma once
// Connects, at start-up, the saved profiles marked for automatic connection: the first of each
// broker kind in stored order (Interactive Brokers and Rithmic at the same time), in the
// background; the outcome is only logged (the services keep their own state and errors).
// "QZV_NO_AUTOCONNECT" set to exactly "1" switches it off.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "Core/Connections/Connection.h"

namespace vc::app::connections {

class IbkrConnection;
class RithmicConnection;

class AutoConnector {
public:
    static constexpr std::string_view DisableVariable = "QZV_NO_AUTOCONNECT";
    static constexpr std::string_view ConnectExchange = "CME";

    // Remembers the profile that connected as the last one used.
    using MarkUsed = std::function<void(const std::string& profileName)>;

    // The profiles to connect: those with AutoConnect, the first of each kind in stored order,
    // never a simulated one.
    static std::vector<core::connections::Connection> Choose(const std::vector<core::connections::Connection>& stored);
    // False when the variable switches it off.
    static bool Enabled();

    // Starts the attempts of the chosen profiles (the store's, in stored order) without waiting for
    // them (on the worker pool) and returns at once. markUsed runs on a worker thread after a
    // successful attempt.
    static void Start(const std::vector<core::connections::Connection>& stored, IbkrConnection& ibkr,
                      RithmicConnection& rithmic, MarkUsed markUsed);

    // One attempt: an Interactive Brokers profile's host and port with the service's client id and
    // account, exchange "CME"; a Rithmic profile as it is saved. Failures are logged as warnings
    // and never raised.
    static boost::asio::awaitable<void> ConnectAsync(IbkrConnection& ibkr, RithmicConnection& rithmic,
                                                     core::connections::Connection profile, MarkUsed markUsed);
};

}  // namespace vc::app::connections
