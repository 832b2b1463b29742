/*
 * Shows the saved profiles as a table of rows and lets one of them be edited in a form below the
 * same window's controls. The dialog owns none of the data it shows: it reads the store and the
 * two services it was given and redraws from them with Refresh. The public getters hand out its
 * live widgets, so code outside can read the window or act on it the way a user would. Its state
 * is plain members without a lock, which is why calls belong on the UI thread.
 */
#pragma once
// The window where the user keeps the saved broker connections: the table of profiles with their
// state, automatic connection and market-data provider, the profile editor, and connecting and
// disconnecting the two process-wide connection services by hand. UI thread only; the services'
// Changed events post a refresh to it.

#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <boost/signals2/connection.hpp>

#include "Core/Connections/Connection.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace vc::core::connections {
class ConnectionStore;
}

namespace vc::app::connections {

// Declarations are enough for these types, since the header uses them by reference or as the
// return type of a function it does not define. Code that calls EditorValues needs the full
// struct.
class IbkrConnection;
class RithmicConnection;
struct ConnectionEditorValues;
struct ConnectionsSnapshot;

class ConnectionsDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr int Width = 1080;
    static constexpr std::string_view RemoveRefused = "Desconecta antes de eliminar esta conexión.";

    // One row of the table; row 0 is the simulated connection and has no controls.
    struct Row {
        QString Kind;
        QString Name;
        // The controls a row lacks stay null, as in row 0, so check a pointer before using it.
        QLabel* State = nullptr;
        QCheckBox* AutoConnect = nullptr;
        QCheckBox* MarketData = nullptr;
        QPushButton* Edit = nullptr;
        QPushButton* Remove = nullptr;
        QPushButton* Action = nullptr;
    };

    // Keeps references to the store and both services, not copies: all three must outlive the
    // dialog.
    ConnectionsDialog(core::connections::ConnectionStore& store, IbkrConnection& ibkr, RithmicConnection& rithmic,
                      QWidget* parent = nullptr);
    ~ConnectionsDialog() override;

    // Rebuilds everything from the store and the services.
    void Refresh();

    // A reference to the dialog's own vector. Refresh rebuilds the table, so do not keep a row or
    // its widget pointers across that call.
    const std::vector<Row>& Rows() const noexcept { return rows_; }
    QLabel* StatusLine() const noexcept { return statusLine_; }
    // Says which profiles' client ids collide; hidden while none do.
    QLabel* ClashLine() const noexcept { return clashLine_; }
    QLabel* MessageLog() const noexcept { return messageLog_; }
    QPushButton* AddIbkrButton() const noexcept { return addIbkr_; }
    QPushButton* AddRithmicButton() const noexcept { return addRithmic_; }
    QPushButton* CloseButton() const noexcept { return close_; }
    QFrame* Editor() const noexcept { return editor_; }
    QLineEdit* NameBox() const noexcept { return nameBox_; }
    QLineEdit* HostBox() const noexcept { return hostBox_; }
    QSpinBox* PortBox() const noexcept { return portBox_; }
    QLineEdit* ClientIdBox() const noexcept { return clientIdBox_; }
    QLineEdit* AccountBox() const noexcept { return accountBox_; }
    QLabel* LivePortLine() const noexcept { return livePortLine_; }
    QComboBox* ServerBox() const noexcept { return serverBox_; }
    QLineEdit* AddressBox() const noexcept { return addressBox_; }
    QLineEdit* SystemBox() const noexcept { return systemBox_; }
    QLineEdit* UserBox() const noexcept { return userBox_; }
    QLineEdit* PasswordBox() const noexcept { return passwordBox_; }
    // Says why a typed password is not stored, when it is not.
    QLabel* PasswordLine() const noexcept { return passwordLine_; }
    QCheckBox* AutoConnectBox() const noexcept { return autoBox_; }
    QCheckBox* MarketDataBox() const noexcept { return providerBox_; }
    QPushButton* SaveButton() const noexcept { return save_; }
    QPushButton* CancelButton() const noexcept { return cancel_; }
    QWidget* IbkrFields() const noexcept { return ibBlock_; }
    QWidget* RithmicFields() const noexcept { return rithmicBlock_; }
    // The open removal confirmation, with its one button; null while none is open.
    QMenu* RemoveFlyout() const noexcept { return removeFlyout_; }
    const std::optional<std::string>& Selected() const noexcept { return selected_; }

private:
    // Takes the state and the busy flag as arguments, so the rows can be drawn from one reading
    // even if a service changes meanwhile.
    void BuildTable(const ConnectionsSnapshot& snapshot, bool busy);
    // Taken by value, so a caller may pass selected_ itself and the reload can still overwrite
    // that member.
    void ReloadList(std::optional<std::string> select);
    void NewProfile(core::connections::ConnectionKind kind);
    void EditProfile(const core::connections::Connection& profile);
    void FillEditor(const core::connections::Connection& profile);
    void ShowPasswordState(const std::string& name, bool hasPassword);
    ConnectionEditorValues EditorValues() const;
    void UpdateLivePortLine();
    void OnServerChosen();
    void SaveEditor();
    void CancelEditor();
    void AskRemove(const core::connections::Connection& profile, QPushButton* anchor);
    // This and the next two take the name by reference: do not pass an element of names_ if the
    // call can change that vector.
    void RemoveProfile(const std::string& name);
    void SetAutoConnect(const std::string& name, bool on);
    void SetMarketData(const std::string& name, bool on);
    void ConnectProfile(const core::connections::Connection& profile);
    void DisconnectProfile(const core::connections::Connection& profile);
    void ShowError(const QString& text);
    void Unsubscribe();

    core::connections::ConnectionStore& store_;
    IbkrConnection& ibkr_;
    RithmicConnection& rithmic_;
    // Scoped, so both subscriptions end at the latest with the dialog's members. Disconnecting
    // does not wait for a slot already running on another thread.
    boost::signals2::scoped_connection ibkrChanged_;
    boost::signals2::scoped_connection rithmicChanged_;

    std::vector<std::string> names_;
    std::optional<std::string> selected_;
    std::optional<std::string> editing_;
    core::connections::ConnectionKind editingKind_ = core::connections::ConnectionKind::Ibkr;
    bool loading_ = false;
    bool busy_ = false;

    QWidget* page_ = nullptr;
    QVBoxLayout* tableLayout_ = nullptr;
    std::vector<QWidget*> rowFrames_;
    std::vector<Row> rows_;
    QLabel* clashLine_ = nullptr;
    QLabel* statusLine_ = nullptr;
    QLabel* messageLog_ = nullptr;
    QPushButton* addIbkr_ = nullptr;
    QPushButton* addRithmic_ = nullptr;
    QPushButton* close_ = nullptr;
    QFrame* editor_ = nullptr;
    QWidget* ibBlock_ = nullptr;
    QWidget* rithmicBlock_ = nullptr;
    QLineEdit* nameBox_ = nullptr;
    QLineEdit* hostBox_ = nullptr;
    QSpinBox* portBox_ = nullptr;
    QLineEdit* clientIdBox_ = nullptr;
    QLineEdit* accountBox_ = nullptr;
    QLabel* livePortLine_ = nullptr;
    QComboBox* serverBox_ = nullptr;
    QLineEdit* addressBox_ = nullptr;
    QLineEdit* systemBox_ = nullptr;
    QLineEdit* userBox_ = nullptr;
    QLineEdit* passwordBox_ = nullptr;
    QLabel* passwordLine_ = nullptr;
    QCheckBox* autoBox_ = nullptr;
    QCheckBox* providerBox_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
    // Unlike the raw pointers above, this one turns null by itself when the menu is deleted, so
    // RemoveFlyout never returns a dangling menu.
    QPointer<QMenu> removeFlyout_;
};

}  // namespace vc::app::connections
