#pragma once
// The bar at the foot of a chart window: the state of the Interactive Brokers and Rithmic
// connections with the account and a "REAL" mark for real money, the switch between the
// sub-accounts of an Interactive Brokers login, the tick latency and discarded ticks the window
// feeds it, a hint text, the "Conexiones" button and the program's version. The first bar inside
// a window that sees a login with several accounts and none saved asks which one to use, once per
// run. UI thread; the connections' Changed events post a refresh to it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QFrame>
#include <QString>
#include <boost/signals2/connection.hpp>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace vc::app::connections {

class IbkrConnection;
class RithmicConnection;
struct StatusBarView;

class IbkrStatusBar final : public QFrame {
    Q_OBJECT
public:
    static constexpr std::string_view Background = "#0e1116";

    // `rithmicWanted` tells whether the Rithmic segment shows while Rithmic is disconnected (none:
    // always).
    IbkrStatusBar(IbkrConnection& ibkr, RithmicConnection* rithmic, std::function<bool()> rithmicWanted = nullptr,
                  QWidget* parent = nullptr);
    ~IbkrStatusBar() override;

    // Recomputes everything from the connections.
    void Refresh();
    // Shows a computed view of the connections.
    void Apply(const StatusBarView& view);
    // The average tick latency in milliseconds (none hides it), its level (0, 1, 2), whether it is
    // too high, and the label before the figure.
    void SetLatency(std::optional<std::int32_t> averageMs, int level, bool high, const QString& label);
    void SetDiscardedTicks(std::int64_t count);
    // The chart's ticks are not being recorded: the symbol, and the reason in the tip; hidden while
    // the reason is empty.
    void SetRecordingProblem(const QString& symbol, const QString& reason);
    // Switches the Interactive Brokers connection to another of its accounts after asking.
    void ChangeAccountAsync(const std::string& account);

    QLabel* HintText() const noexcept { return hint_; }
    QHBoxLayout* LeftItems() const noexcept { return left_; }

    QLabel* IbkrText() const noexcept { return ibkrText_; }
    QPushButton* AccountButton() const noexcept { return account_; }
    QWidget* IbkrBadge() const noexcept { return ibkrBadge_; }
    QLabel* RithmicText() const noexcept { return rithmicText_; }
    QWidget* RithmicBadge() const noexcept { return rithmicBadge_; }
    QLabel* DiscardedText() const noexcept { return discarded_; }
    QLabel* RecordingText() const noexcept { return recording_; }
    QLabel* LatencyText() const noexcept { return latency_; }
    QPushButton* ConnectionsButton() const noexcept { return connections_; }
    QLabel* VersionText() const noexcept { return version_; }

Q_SIGNALS:
    void ConnectionsRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void AskAccountOnFirstUse();
    void ShowAccountMenu();
    void SelectAccount(const std::string& account, bool fromSwitch);

    IbkrConnection& ibkr_;
    RithmicConnection* rithmic_;
    std::function<bool()> rithmicWanted_;
    boost::signals2::scoped_connection ibkrChanged_;
    boost::signals2::scoped_connection rithmicChanged_;

    QHBoxLayout* left_ = nullptr;
    QLabel* ibkrText_ = nullptr;
    QPushButton* account_ = nullptr;
    QWidget* ibkrBadge_ = nullptr;
    QLabel* rithmicText_ = nullptr;
    QWidget* rithmicBadge_ = nullptr;
    QLabel* discarded_ = nullptr;
    QLabel* recording_ = nullptr;
    QLabel* latency_ = nullptr;
    QPushButton* connections_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* version_ = nullptr;
};

}  // namespace vc::app::connections
