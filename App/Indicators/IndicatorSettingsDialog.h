#pragma once
// Edits the settings of one indicator instance with a form built from the settings record's field
// table: one editor per labelled field, in sections by group. Every edit is previewed through the
// change callback; "Aceptar" keeps the edits (Result), "Cancelar" or closing puts the opening
// settings back, "Restaurar valores" loads the defaults into the form. UI thread.

#include <functional>
#include <optional>
#include <vector>

#include <QDialog>

#include "Core/Indicators/Framework/IndicatorSettings.h"
#include "Core/Indicators/Framework/SettingField.h"

class QPushButton;

namespace vc::app::indicators {

class IndicatorSettingsDialog final : public QDialog {
    Q_OBJECT
public:
    using ChangeCallback = std::function<void(const core::indicators::IndicatorSettings&)>;

    IndicatorSettingsDialog(const QString& title, core::indicators::IndicatorSettings opening,
                            core::indicators::IndicatorSettings defaults, ChangeCallback changed, QWidget* parent);
    ~IndicatorSettingsDialog() override;

    void Load(const core::indicators::IndicatorSettings& settings);
    core::indicators::IndicatorSettings Build() const;
    const std::optional<core::indicators::IndicatorSettings>& Result() const noexcept { return result_; }

    // For tests: the editor of a field by its name, the section titles, the buttons.
    QWidget* EditorOf(std::string_view name) const;
    QStringList SectionTitles() const;
    QPushButton* RestoreButton() const noexcept { return restore_; }
    QPushButton* CancelButton() const noexcept { return cancel_; }
    QPushButton* AcceptButton() const noexcept { return accept_; }

protected:
    void done(int result) override;

private:
    struct Editor {
        core::indicators::SettingField Field;
        QWidget* Widget = nullptr;
        std::function<core::common::FieldValue()> Read;
        std::function<void(const core::common::FieldValue&)> Write;
    };
    QWidget* BuildRow(const core::indicators::SettingField& field);
    void Changed();

    core::indicators::IndicatorSettings opening_;
    core::indicators::IndicatorSettings defaults_;
    ChangeCallback changed_;
    std::vector<Editor> editors_;
    std::vector<QWidget*> sections_;
    std::optional<core::indicators::IndicatorSettings> result_;
    bool loading_ = false;
    QPushButton* restore_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* accept_ = nullptr;
};

}  // namespace vc::app::indicators
