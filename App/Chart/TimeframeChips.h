#pragma once
// A row of timeframe chips: one button per favourite timeframe (the current one highlighted), a
// context menu on the others to remove them, and a "+" button listing the timeframes that can be
// added. It keeps no list: Show rebuilds it. Events carry the timeframe's code. UI thread.

#include <vector>

#include <QString>
#include <QWidget>

#include "Core/Market/Timeframe.h"

class QHBoxLayout;
class QMenu;
class QPushButton;

namespace vc::app::chart {

class TimeframeChips final : public QWidget {
    Q_OBJECT
public:
    using List = std::vector<const core::market::Timeframe*>;

    // The colours chips and the "Auto" button share.
    static constexpr const char* OnBackground = "#2ea67a";
    static constexpr const char* OnForeground = "#0d1117";
    static constexpr const char* OffBackground = "#2b313a";
    static constexpr const char* OffForeground = "#c9d1d9";

    explicit TimeframeChips(QWidget* parent = nullptr);

    void Show(const List& shown, const core::market::Timeframe& current, const List& addable);

    // For the window and tests: the chips in order, the remove menu of a chip (none for the
    // current one and for a lone chip), the add button and its menu.
    std::vector<QPushButton*> Chips() const;
    QMenu* RemoveMenuOf(const QPushButton* chip) const;
    QPushButton* AddButton() const noexcept { return add_; }
    QMenu* AddMenu() const noexcept { return addMenu_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void Chosen(const QString& code);
    void AddRequested(const QString& code);
    void RemoveRequested(const QString& code);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceStrip();

    QWidget* strip_ = nullptr;
    QHBoxLayout* row_ = nullptr;
    QPushButton* add_ = nullptr;
    QMenu* addMenu_ = nullptr;
};

}  // namespace vc::app::chart
