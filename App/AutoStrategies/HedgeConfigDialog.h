#pragma once
// The modal dialog that edits the hedge settings but the swing length: the entry, exit and context
// timeframes, the context filter, the contracts and the slippage ticks. Validates nothing: the
// hedge manager normalises what it gets.

#include <QDialog>

#include "Core/Hedge/HedgeSettings.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;

namespace vc::app::autostrategies {

class HedgeConfigDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr int Width = 680;

    explicit HedgeConfigDialog(const core::hedge::HedgeSettings& settings, QWidget* parent = nullptr);

    // The edited copy (meaningful once saved).
    core::hedge::HedgeSettings Result() const;
    bool Saved() const noexcept { return saved_; }

    // The controls (tests).
    QComboBox* EntryList() const noexcept { return entry_; }
    QComboBox* ExitList() const noexcept { return exit_; }
    QComboBox* ContextList() const noexcept { return context_; }
    QCheckBox* ContextSwitch() const noexcept { return filter_; }
    QSpinBox* ContractsBox() const noexcept { return contracts_; }
    QSpinBox* SlippageBox() const noexcept { return slippage_; }
    QPushButton* SaveButton() const noexcept { return save_; }
    QPushButton* CancelButton() const noexcept { return cancel_; }

private:
    core::hedge::HedgeSettings settings_;
    bool saved_ = false;
    QComboBox* entry_ = nullptr;
    QComboBox* exit_ = nullptr;
    QComboBox* context_ = nullptr;
    QCheckBox* filter_ = nullptr;
    QSpinBox* contracts_ = nullptr;
    QSpinBox* slippage_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace vc::app::autostrategies
