#pragma once
// The editor of the copy groups ("Grupos" tab of the left panel): lists the stored groups, edits
// one at a time (name, master, slaves with multipliers), validates it, writes the whole list to
// the copy-group store and tells the trading panels that the groups changed. A saved group is in
// use at once; the tab says "Guardado" once the file is written, or the write's error (the list
// stays in use, and its writer tries again). A list that cannot be handed over (a file in the way
// that can be neither read nor set aside) shows its error and leaves the list as it was. UI thread
// only.

#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "Core/Copy/CopyGroup.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace vc::core::panel {
struct TradingDestinations;
}

namespace vc::app::copy {

class CopyGroupsTab final : public QWidget {
public:
    static constexpr int MaxMultiplier = 5;
    static constexpr const char* ErrorColour = "#ff6b6b";
    static constexpr const char* SavedText = "Guardado";
    static constexpr const char* SavingText = "Guardando…";
    static constexpr const char* TooFewConnectionsText =
        "Hacen falta al menos dos conexiones guardadas (IBKR o Rithmic) para montar un grupo.";

    explicit CopyGroupsTab(core::panel::TradingDestinations& destinations, QWidget* parent = nullptr);

    void ReloadList(const std::optional<std::string>& name);
    void StartNew();
    void Load(const core::copy::CopyGroup& group);
    void AddSlaveRow(const std::optional<std::string>& connection, int multiplier);
    core::copy::CopyGroup ReadEditor() const;
    void Save();
    void DeleteSelected();

    const std::vector<std::string>& AccountChoices() const noexcept { return accountChoices_; }
    const std::vector<core::copy::CopyGroup>& WorkingGroups() const noexcept { return workingGroups_; }
    const std::optional<std::string>& EditingName() const noexcept { return editingName_; }

    QListWidget* GroupList() const noexcept { return list_; }
    QLineEdit* NameBox() const noexcept { return name_; }
    QComboBox* MasterBox() const noexcept { return master_; }
    QLabel* Status() const noexcept { return status_; }
    QPushButton* NewButton() const noexcept { return new_; }
    QPushButton* DeleteButton() const noexcept { return delete_; }
    QPushButton* AddSlaveButton() const noexcept { return addSlave_; }
    QPushButton* SaveButton() const noexcept { return save_; }
    struct SlaveRow {
        QWidget* Row;
        QComboBox* Account;
        QSpinBox* Multiplier;
        QPushButton* Remove;
    };
    std::vector<SlaveRow> SlaveRows() const;

private:
    void ShowStatus(const QString& text, const QColor& colour);
    void ClearSlaveRows();
    // Hands the whole list to the store and raises GroupsChanged; false (the error shown) when it
    // cannot be handed over. The end of the write is shown when it fails, or with `tellSaved`.
    bool Store(bool tellSaved);

    core::panel::TradingDestinations& destinations_;
    std::vector<std::string> accountChoices_;
    std::vector<core::copy::CopyGroup> workingGroups_;
    std::optional<std::string> editingName_;

    QListWidget* list_ = nullptr;
    QPushButton* new_ = nullptr;
    QPushButton* delete_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* master_ = nullptr;
    QWidget* slaves_ = nullptr;
    QVBoxLayout* slavesLayout_ = nullptr;
    QPushButton* addSlave_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* save_ = nullptr;
};

}  // namespace vc::app::copy
