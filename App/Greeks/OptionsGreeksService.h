#pragma once
// The option positions of the Interactive Brokers account with their greeks, and a one-line status,
// for the greeks window. A run lasts while the window is open (Active) and the main connection is
// up: it opens a held-options feed of its own (client id of the connection + 3), connects it on the
// worker pool, and republishes the feed's data at most once per interval, only after the feed
// reported a change. Everything here runs on the UI thread; the feed's threads only set flags or
// post to it. Changed is raised on the UI thread.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QTimer>

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include "Core/Common/CatchingCombiner.h"
#include "Core/Options/OptionPosition.h"

namespace vc::ibkr {
class TwsOptionsFeed;
}

namespace vc::app::connections {
class IbkrConnection;
}

namespace vc::app::greeks {

class OptionsGreeksService : public QObject {
public:
    static constexpr std::string_view IdleText = "Las griegas estarán disponibles al conectar con IBKR";
    static constexpr std::string_view ReadingText = "Leyendo posiciones…";
    static constexpr std::string_view NoPositionsText = "No hay posiciones en opciones en la cuenta";
    static constexpr std::string_view MarketDataNote = "Alguna opción no tiene suscripción de datos de mercado en IBKR";
    static constexpr std::string_view LinkClosedText = "El Gateway cerró la conexión de opciones";
    static constexpr std::chrono::milliseconds DefaultInterval{500};

    explicit OptionsGreeksService(connections::IbkrConnection& connection,
                                  std::chrono::milliseconds interval = DefaultInterval);
    // Disposes: stops a run with an empty status.
    ~OptionsGreeksService() override;

    bool Active() const noexcept { return active_; }
    void SetActive(bool active) noexcept { active_ = active; }
    // Starts or stops a run as the window and the connection want.
    void Evaluate();

    const std::vector<core::options::OptionPosition>& Positions() const noexcept { return positions_; }
    const std::string& Status() const noexcept { return status_; }
    // A run is under way (a feed is current).
    bool Running() const noexcept { return feed_ != nullptr; }

    boost::signals2::signal<void(), core::common::CatchingCombiner> Changed{
        core::common::CatchingCombiner("OptionsGreeksService.Changed")};

private:
    struct Run;
    void Start();
    void Stop(std::string_view status);
    void Publish();

    connections::IbkrConnection& connection_;
    QTimer timer_;
    bool active_ = false;
    std::shared_ptr<ibkr::TwsOptionsFeed> feed_;
    std::shared_ptr<Run> run_;
    std::vector<core::options::OptionPosition> positions_;
    std::string status_{IdleText};
    boost::signals2::scoped_connection connectionChanged_;
};

}  // namespace vc::app::greeks
