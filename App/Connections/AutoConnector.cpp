/*
 * Connects at start-up to the saved profiles marked for it. Start asks Choose for the profiles to
 * use and launches one detached coroutine for each on the shared worker pool, so the attempts do
 * not wait for one another. ConnectAsync picks the connection by kind and hands it to Attempt,
 * which logs the outcome.
 */
#include "App/Connections/AutoConnector.h"

#include <cstdlib>
#include <exception>
#include <set>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "App/Connections/IbkrConnection.h"
#include "App/Connections/RithmicConnection.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/WorkerPool.h"
#include "Core/Connections/ConnectionRules.h"

namespace vc::app::connections {

using core::common::AppLog;
using core::connections::ConnectionKind;

namespace {

// The attempt as the service hands it out now, so that the service's state is what it was at
// start-up whenever the attempt runs.
boost::asio::awaitable<void> Attempt(boost::asio::awaitable<std::optional<std::string>> connect, std::string name,
                                     AutoConnector::MarkUsed markUsed) {
    AppLog::Info("Conexion automatica al arrancar: " + name);
    try {
        // An empty optional means success and a text is the reason for failure; only success
        // reaches markUsed, which runs on the worker pool and not on the thread that called Start.
        const std::optional<std::string> error = co_await std::move(connect);
        if (error) {
            AppLog::Warning(fmt::format("La conexion automatica con {} fallo: {}", name, *error));
        } else if (markUsed) {
            markUsed(name);
        }
    } catch (const std::exception& e) {
        AppLog::Warning(fmt::format("La conexion automatica con {} fallo: {}", name, e.what()));
    }
}

boost::asio::awaitable<std::optional<std::string>> ConnectIbkr(IbkrConnection& ibkr,
                                                               const core::connections::Connection& profile) {
    // Starts from a copy of the current settings, so whatever the profile does not override is
    // kept.
    ibkr::TwsConnectionSettings settings = ibkr.Settings();
    settings.Host = profile.Host;
    settings.Port = profile.Port;
    settings.ClientId = core::connections::ConnectionRules::ClientIdOf(profile, settings.ClientId);
    settings.Exchange = std::string(AutoConnector::ConnectExchange);
    return ibkr.ConnectAsync(std::move(settings));
}

}  // namespace

std::vector<core::connections::Connection> AutoConnector::Choose(const std::vector<core::connections::Connection>& stored) {
    std::vector<core::connections::Connection> chosen;
    std::set<ConnectionKind> kinds;
    for (const core::connections::Connection& p : stored) {
        // The first marked profile of each kind wins. The order of the tests matters, as an
        // unmarked profile must not use up its kind: with IBKR profiles A unmarked, B and C
        // marked, only B is chosen.
        if (!p.AutoConnect || !kinds.insert(p.Kind).second) continue;
        if (p.Kind != ConnectionKind::Simulated) chosen.push_back(p);
    }
    return chosen;
}

bool AutoConnector::Enabled() {
    const char* value = std::getenv(std::string(DisableVariable).c_str());
    // Only the exact value "1" disables it; "0", "true" or an empty value leave it on.
    return !(value && std::string_view(value) == "1");
}

void AutoConnector::Start(const std::vector<core::connections::Connection>& stored, IbkrConnection& ibkr,
                          RithmicConnection& rithmic, MarkUsed markUsed) {
    if (!Enabled()) {
        AppLog::Info("Conexion automatica desactivada por QZV_NO_AUTOCONNECT=1");
        return;
    }
    // The profile is copied into the coroutine, because the chosen list is gone when the loop
    // ends. Both connections are held by reference and must outlive the attempts.
    for (const core::connections::Connection& profile : Choose(stored))
        boost::asio::co_spawn(core::common::WorkerPool::Shared(), ConnectAsync(ibkr, rithmic, profile, markUsed),
                              boost::asio::detached);
}

boost::asio::awaitable<void> AutoConnector::ConnectAsync(IbkrConnection& ibkr, RithmicConnection& rithmic,
                                                         core::connections::Connection profile, MarkUsed markUsed) {
    // Any other kind finishes without doing anything.
    if (profile.Kind == ConnectionKind::Ibkr)
        co_await Attempt(ConnectIbkr(ibkr, profile), profile.Name, std::move(markUsed));
    else if (profile.Kind == ConnectionKind::Rithmic)
        co_await Attempt(rithmic.ConnectAsync(profile), profile.Name, std::move(markUsed));
}

}  // namespace vc::app::connections
