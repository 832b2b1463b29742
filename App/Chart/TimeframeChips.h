#pragma once
// A row of timeframe chips: one button per favourite timeframe (the current one highlighted), a
// context menu on the others to remove them, and a "+" button listing the timeframes that can be
// added. A row given less than its chips' width scrolls them between two arrows, the "+" kept at
// its right end, so that every chip stays reachable and none is squeezed. It keeps no list: Show
// rebuilds it. Events carry the timeframe's code. UI thread.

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

    // The chips of `shown`, the current one scrolled into view.
    void Show(const List& shown, const core::market::Timeframe& current, const List& addable);

    // For the window and tests: the chips in order, the remove menu of a chip (none for the
    // current one and for a lone chip), the add button and its menu, the arrows that scroll a row
    // too narrow for its chips (hidden while every chip fits).
    std::vector<QPushButton*> Chips() const;
    QMenu* RemoveMenuOf(const QPushButton* chip) const;
    QPushButton* AddButton() const noexcept { return add_; }
    QMenu* AddMenu() const noexcept { return addMenu_; }
    QPushButton* BackButton() const noexcept { return back_; }
    QPushButton* ForwardButton() const noexcept { return forward_; }
    // The part of the row the chips are seen in (this widget's coordinates).
    QRect ChipsView() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void Chosen(const QString& code);
    void AddRequested(const QString& code);
    void RemoveRequested(const QString& code);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The chips' width side by side, and the place of chip `index` on that strip.
    int StripWidth() const;
    std::pair<int, int> Extent(std::size_t index) const;
    void Arrange();
    // One chip further (1) or back (-1); chips are seen whole or not at all.
    void Step(int direction);
    void ScrollToChip(std::size_t index);
    // The chips from `first_` that the view holds whole (at least that one).
    std::size_t ShownCount(int viewWidth) const;

    QWidget* view_ = nullptr;
    QWidget* strip_ = nullptr;
    QHBoxLayout* row_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* forward_ = nullptr;
    QPushButton* add_ = nullptr;
    QMenu* addMenu_ = nullptr;
    std::size_t first_ = 0;    // the first chip seen while the row scrolls
    std::size_t current_ = 0;  // the current timeframe's chip, kept in sight
};

}  // namespace vc::app::chart
