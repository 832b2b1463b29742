#pragma once
// The hedge's view in the main window's left panel (its "Estrategias" tab): the hedge row with its
// contracts and simulated result, the status line, the buttons (Play/Stop, configure, the
// real-orders switch with its confirmation, the close button of the real hedge: one row that wraps
// in a narrow panel), statistics and the 20 newest simulated hedges. Redrawn (posted) on every change of the manager and of the hide-amounts switch.
// UI thread only; persists nothing itself.

#include <optional>

#include <boost/asio/any_io_executor.hpp>
#include <boost/signals2/connection.hpp>

#include <QColor>
#include <QString>
#include <QWidget>

class QGridLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace vc::core::strategies {
class HedgeStrategyManager;
}

namespace vc::app::autostrategies {

class HedgeTab final : public QWidget {
    Q_OBJECT
public:
    static constexpr int MaxListed = 20;

    // The manager outlives the tab. The close command's await runs on `ui` (the UI thread through
    // this tab when empty).
    explicit HedgeTab(core::strategies::HedgeStrategyManager& manager, boost::asio::any_io_executor ui = {},
                      QWidget* parent = nullptr);
    ~HedgeTab() override;

    void Refresh();
    void RefreshReal();
    void FillList();

    // Handlers of the buttons and the spinner.
    void Toggle();
    void ConfigureAsync();
    void ToggleRealAsync();
    void CloseRealAsync();
    // The spinner's value; none when its box is empty (1 contract).
    void SaveContracts(std::optional<int> value);

    static QColor Tint(double x);
    static QString SignedPoints(double x);
    // Epoch seconds as local "dd MMM HH:mm" with Spanish month abbreviations.
    static QString Stamp(double t);

    // The controls (tests).
    QSpinBox* ContractsBox() const noexcept { return contracts_; }
    QLabel* PnlText() const noexcept { return pnl_; }
    QPushButton* PlayButton() const noexcept { return play_; }
    QPushButton* ConfigureButton() const noexcept { return configure_; }
    QLabel* StatusLine() const noexcept { return status_; }
    QPushButton* RealSwitch() const noexcept { return realSwitch_; }
    QPushButton* CloseButton() const noexcept { return close_; }
    QLabel* RealStatusLine() const noexcept { return realStatus_; }
    QLabel* StatsLine() const noexcept { return stats_; }
    // The rows of the hedge list, newest first.
    QList<QWidget*> ListRows() const;

private:
    // Of the header and the hedge row: name, contracts, result.
    static constexpr int Columns = 3;

    QWidget* Header();
    QWidget* StrategyRow();
    static QLabel* AddCell(QGridLayout* grid, int column, const QString& text, const QColor& colour);
    void PostRefresh();
    void SetRealStatus(const QString& text, const QColor& colour);
    // The header's titles over the row's cells: each column as wide as the wider of the two.
    void AlignColumns();

    core::strategies::HedgeStrategyManager& manager_;
    boost::asio::any_io_executor ui_;
    bool updating_ = false;
    QGridLayout* headerGrid_ = nullptr;
    QGridLayout* rowGrid_ = nullptr;
    QSpinBox* contracts_ = nullptr;
    QLabel* pnl_ = nullptr;
    QPushButton* play_ = nullptr;
    QPushButton* configure_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* realSwitch_ = nullptr;
    QPushButton* close_ = nullptr;
    QLabel* realStatus_ = nullptr;
    QLabel* stats_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    boost::signals2::scoped_connection changed_;
    boost::signals2::scoped_connection privacy_;
};

}  // namespace vc::app::autostrategies
