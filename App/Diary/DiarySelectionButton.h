#pragma once
// A multiple-choice filter: a button with a funnel icon and the caption "<title>: todos",
// "<title>: <option>" or "<title>: <n>", whose flyout lists the options as check boxes with a
// "Quitar filtro" button. Nothing selected means all.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QPushButton>

#include "Core/Journal/JournalFilter.h"

class QCheckBox;
class QFrame;
class QVBoxLayout;

namespace vc::app::diary {

class DiarySelectionButton final : public QPushButton {
    Q_OBJECT
public:
    static constexpr std::string_view FunnelIcon = "M2,3 H14 L9.5,8.5 V13.5 L6.5,12 V8.5 Z";

    explicit DiarySelectionButton(QString title, QWidget* parent = nullptr);
    ~DiarySelectionButton() override;

    const QString& Title() const noexcept { return title_; }
    const std::vector<std::string>& Options() const noexcept { return options_; }
    // The chosen options; null when none is chosen (all).
    std::shared_ptr<const core::journal::JournalFilter::NameSet> Selected() const;

    // Sorts the options in Spanish text order without repetitions; when they differ from the
    // current ones, keeps them, drops from the selection what is no longer offered and rebuilds
    // the check boxes. Never raises Changed.
    void SetOptions(std::vector<std::string> options);

    // The flyout (built on first use).
    QFrame* Flyout();
    QPushButton* ClearButton();
    std::vector<QCheckBox*> CheckBoxes() const;

    // The caption for a title and a selection.
    static QString Caption(const QString& title, const std::set<std::string>& selected);

Q_SIGNALS:
    void Changed();

private:
    void ShowFlyout();
    void RebuildBoxes();
    void UpdateCaption();

    QString title_;
    std::vector<std::string> options_;
    std::set<std::string> selected_;
    QFrame* flyout_ = nullptr;
    QVBoxLayout* boxes_ = nullptr;
    QPushButton* clear_ = nullptr;
};

}  // namespace vc::app::diary
