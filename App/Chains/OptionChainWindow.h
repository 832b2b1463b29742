#pragma once
// The option chain of one underlying and the strategy built from it. The window shows what the
// chain service publishes: choosers for the underlying (the favourites), the expiry and the strikes
// per side, a status line, and the chain grid (calls left, puts right). Its bottom bar is the
// strategy builder: a press on a bid sells and on any other option cell buys; the legs with their
// quantities and market prices, the net debit or credit, the extremes and break-evens, the put
// credit spread check, the payoff chart, and the button that opens the order dialog on the chain
// service's option-order link. Remembers its place, underlying and strikes per side in
// "option_chain_window.json". UI thread only.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include <boost/signals2/connection.hpp>

#include "App/Chains/OptionChainGrid.h"
#include "App/Chains/OptionChainState.h"
#include "Core/Market/Instrument.h"
#include "Core/Options/OptionStrategy.h"
#include "Core/Options/PayoffSummary.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace vc::app::chains {

class OptionChainService;
class PayoffChart;

class OptionChainWindow : public QWidget {
public:
    static constexpr int MinimumWidth = 620, MinimumHeight = 300;
    static constexpr int InitialWidth = 900, InitialHeight = 800;
    static constexpr int MaxContractsPerOrder = 10;
    static constexpr int SpreadMaxContracts = 5;
    static constexpr const char* NoAccountText = "Conecta con IBKR para enviar órdenes: aún no se conoce la cuenta.";
    static constexpr const char* HintText = "Pulsa en el ask de una opción para comprarla o en su bid para venderla.";

    // The underlyings offered: the favourites, in order, read at every refresh.
    using Favorites = std::function<std::vector<core::market::Instrument>()>;

    OptionChainWindow(OptionChainService& service, Favorites favorites, const std::filesystem::path& dataFolder,
                      QWidget* parent = nullptr);
    ~OptionChainWindow() override;

    // Redraws everything from the service's state.
    void Rebuild();
    // The same from a given state (the service's, or a test's).
    void Rebuild(const OptionChainState& state);
    // Replaces the chain grid; none for a state without rows.
    void RedrawTable(const OptionChainState& state);

    // Strategy builder.
    const core::options::OptionStrategy& Strategy() const noexcept { return strategy_; }
    std::optional<core::options::StrategyLeg> FindLeg(const OptionChainState& state, bool isCall, double strike) const;
    // Only bid (4) and ask (5) cells can be selected: by a sold or a bought leg.
    bool IsSelected(const OptionChainState& state, bool isCall, int column, double strike) const;
    // A press on a cell: removes a leg of the same side, else adds one of quantity `side`.
    void ToggleLeg(const OptionChainState& state, bool isCall, int side, double strike);
    void AddLeg(const OptionChainState& state, bool isCall, int side, double strike);
    // The shown chain's legs take their market price again (a missing quote keeps the last one).
    void RefreshLegPrices(const OptionChainState& state);
    // Redraws the legs panel, the payoff chart and the send bar when legs, prices or the privacy
    // switch changed; the grid when the selection changed.
    void RebuildStrategy();
    // Validates the strategy into a plan and opens the order dialog on the order link.
    void OpenOrderDialog();

    // Parts, for tests and pictures.
    OptionChainGrid* Grid() const noexcept { return grid_; }
    QLabel* StatusLine() const noexcept { return status_; }
    QComboBox* UnderlyingChooser() const noexcept { return underlyingChooser_; }
    QComboBox* ExpiryChooser() const noexcept { return expiryChooser_; }
    QComboBox* StrikesChooser() const noexcept { return strikesChooser_; }
    QPushButton* TopmostToggle() const noexcept { return topmost_; }
    QLineEdit* QuantityBox(const std::string& key) const;
    QPushButton* SendButton() const noexcept { return sendButton_; }
    QLabel* SendNote() const noexcept { return sendNote_; }
    PayoffChart* Payoff() const noexcept { return payoff_; }
    QWidget* LegsPanel() const noexcept { return legsPanel_; }
    // The texts of the legs panel's labels, top to bottom.
    std::vector<QString> StrategyTexts() const;
    const OptionChainGrid::Hover& HoverRecord() const noexcept { return hover_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildLayout();
    QWidget* StrategyLayout();
    QWidget* CreateSendBar();
    void UpdateChoices(const OptionChainState& state);
    void Refresh(QComboBox* chooser, const QStringList& items, const QString& selected, QString& signature);
    void LoadUnderlying(const core::market::Instrument& instrument);
    QWidget* LegRow(const core::options::StrategyLeg& leg);
    QLineEdit* MakeQuantityBox(const core::options::StrategyLeg& leg);
    void FocusQuantityBoxAtEnd(const std::string& key);
    QPushButton* LegButton(const QString& text, std::function<void()> action);
    QWidget* Metrics(const core::options::PayoffSummary& summary);
    QWidget* SpreadVerdict();
    void FitLegsPanel();
    void RestoreState();
    void SaveState();

    OptionChainService& service_;
    const Favorites favorites_;
    const std::filesystem::path statePath_;

    QComboBox* underlyingChooser_ = nullptr;
    QComboBox* expiryChooser_ = nullptr;
    QComboBox* strikesChooser_ = nullptr;
    QPushButton* recenter_ = nullptr;
    QPushButton* topmost_ = nullptr;
    QLabel* status_ = nullptr;
    QWidget* host_ = nullptr;
    QVBoxLayout* hostLayout_ = nullptr;
    OptionChainGrid* grid_ = nullptr;

    core::options::OptionStrategy strategy_;
    QWidget* legsPanel_ = nullptr;
    QVBoxLayout* legsLayout_ = nullptr;
    QScrollArea* legsScroll_ = nullptr;
    PayoffChart* payoff_ = nullptr;
    QWidget* sendBar_ = nullptr;
    QPushButton* sendButton_ = nullptr;
    QLabel* sendNote_ = nullptr;
    std::map<std::string, QPointer<QLineEdit>> quantityBoxes_;
    QString selectionSignature_;
    QString contentSignature_;

    OptionChainState shown_;  // the state the grid and the builder were last drawn from
    std::optional<std::string> pendingUnderlying_;
    std::vector<core::market::Instrument> favoritesShown_;  // the underlying chooser's items
    QString underlyingSignature_;
    QString expirySignature_;
    double lastUnderlyingPrice_ = 0;
    bool updatingChoices_ = false;
    bool opened_ = false;
    OptionChainGrid::Hover hover_;
    boost::signals2::scoped_connection changed_;
    boost::signals2::scoped_connection privacyChanged_;
};

}  // namespace vc::app::chains
