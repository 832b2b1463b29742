#pragma once
// The live option chain of one underlying, from a TWS link of its own (read-only, client id of the
// main connection + 4) that runs while the chain window is open (Active) and the main connection is
// up: it resolves the underlying's contract, follows its price, asks for its option families, lists
// the upcoming expiries and subscribes the call and the put of every strike shown around the price.
// Ticks from the link's reader are folded into per-contract quotes under one lock; a UI timer turns
// them into an immutable OptionChainState at most once per interval, and only after a change, and
// raises Changed on the UI thread. Loading steps run on the worker pool and carry the generation they
// started under: a step whose generation has moved on (a stop, a new start) drops its results. The
// service also owns the option-order link (client id + 5), created on first use once an account is
// known.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QTimer>

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include "App/Chains/ChainExpiry.h"
#include "App/Chains/OptionChainState.h"
#include "Core/Common/CatchingCombiner.h"
#include "Core/Market/Instrument.h"
#include "Core/Options/OptionFamily.h"
#include "Ibkr/TwsOptionOrdersTimeouts.h"

namespace vc::ibkr {
class TwsGateway;
class TwsOptionOrders;
}  // namespace vc::ibkr

namespace vc::app::connections {
class IbkrConnection;
}

namespace vc::app::chains {

class OptionChainService : public QObject {
public:
    static constexpr std::string_view IdleText = "La cadena de opciones estará disponible al conectar con IBKR";
    static constexpr std::string_view ConnectingText = "Conectando…";
    static constexpr std::string_view ChooseText = "Elige un subyacente";
    static constexpr std::string_view FindingContractText = "Buscando el contrato…";
    static constexpr std::string_view FindingExpiriesText = "Buscando vencimientos…";
    static constexpr std::string_view WaitingPriceText = "Esperando el precio del subyacente…";
    static constexpr std::string_view NoExpiryText = "Sin vencimientos futuros";
    static constexpr std::string_view NoPriceText = "Sin precio del subyacente: strikes centrados en la mitad de la cadena";
    static constexpr std::string_view SubscriptionText = "Alguna opción no tiene suscripción de datos de mercado en IBKR";
    static constexpr std::string_view StoppedPrefix = "Cadena detenida: ";
    static constexpr std::int32_t MarketDataType = 4;  // delayed-frozen
    static constexpr int StrikeChoices[] = {5, 8, 10, 15, 20};

    struct Timings {
        std::chrono::milliseconds Open{8000};       // the link's handshake
        std::chrono::milliseconds OpenPoll{100};
        std::chrono::milliseconds Price{6000};      // the underlying's first price
        std::chrono::milliseconds PricePoll{200};
        std::chrono::milliseconds Families{10000};  // the option parameters
        std::chrono::milliseconds Publish{500};
        ibkr::TwsOptionOrdersTimeouts Orders{};
    };

    explicit OptionChainService(connections::IbkrConnection& connection);
    OptionChainService(connections::IbkrConnection& connection, Timings timings);
    // Disposes: stops the chain with an empty message and disconnects the option-order link.
    ~OptionChainService() override;

    bool Active() const noexcept { return active_; }
    void SetActive(bool active) noexcept { active_ = active; }
    // Starts or stops the chain as the window and the connection want (UI thread).
    void Evaluate();

    std::optional<core::market::Instrument> Underlying() const;
    // The window's choice; loads it at once when the chain link exists.
    void SetUnderlying(core::market::Instrument instrument);
    void ChooseExpiry(const ChainExpiry& expiry);
    void ChooseStrikesEachSide(int count);
    // Centres the strikes again on the current price ("Recentrar").
    void Recenter();

    int StrikesEachSide() const noexcept { return strikesEachSide_; }
    // Clamped to 5 … 20.
    void SetStrikesEachSide(int count) noexcept;
    int Generation() const noexcept;
    bool HasChainLink() const noexcept { return link_ != nullptr; }

    const OptionChainState& State() const noexcept { return state_; }
    // The option-order link, created on first use with the connection's account; none while no
    // account was ever known. A link whose gateway, client id or account no longer match the
    // connection's is replaced (its destructor disconnects it once no dialog holds it).
    std::shared_ptr<ibkr::TwsOptionOrders> OrderConnection();

    // The upcoming expiries of the families on the underlying's exchange ("SMART" for a stock; all
    // families when none is on it), by date, the underlying's own trading class first on a date.
    static std::vector<ChainExpiry> ExpiriesOf(const core::market::Instrument& instrument,
                                               const std::vector<core::options::OptionFamily>& families,
                                               std::chrono::year_month_day today);

    boost::signals2::signal<void(), core::common::CatchingCombiner> Changed{
        core::common::CatchingCombiner("OptionChainService.Changed")};

    // The state shared with the link's reader and the loading steps (internal).
    struct Shared;

private:
    void Start(int generation);
    void Stop(std::string_view message);
    void Publish(bool force);
    void StartLoad(core::market::Instrument instrument);
    void StartSubscribe();

    connections::IbkrConnection& connection_;
    const Timings timings_;
    std::shared_ptr<Shared> shared_;
    QTimer timer_;
    bool active_ = false;
    int strikesEachSide_ = 8;
    std::shared_ptr<ibkr::TwsGateway> link_;
    std::vector<boost::signals2::scoped_connection> linkEvents_;
    std::shared_ptr<ibkr::TwsOptionOrders> orderLink_;
    OptionChainState state_ = OptionChainState::Empty(std::string(IdleText));
    boost::signals2::scoped_connection connectionChanged_;
};

}  // namespace vc::app::chains
